#include "commands/gallery/identifiers.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace vellomar::commands::gallery {

namespace {
constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t id_length = 12;
}  // namespace

std::string to_base62(Uint128 n)
{
    if (n == 0)
        return "0";
    std::string digits;
    while (n != 0) {
        Uint128 q = n / 62;
        digits.push_back(alphabet[static_cast<std::size_t>(n - q * 62)]);
        n = q;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string gallery_id_from_uuid(const UuidBytes& uuid)
{
    Uint128 value = 0;
    for (std::uint8_t byte : uuid)
        value = (value << 8) | byte;
    std::string digits = to_base62(value % gallery_id_modulus);
    return std::string(id_length - digits.size(), '0') + digits;
}

UuidBytes random_uuid_v4()
{
    // One device per thread: std::random_device is not safe to share between threads. On Linux
    // libstdc++ backs it with the kernel's random source (or the CPU's), never a seeded engine.
    thread_local std::random_device device;
    UuidBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return bytes;
}

std::string new_gallery_id() { return gallery_id_from_uuid(random_uuid_v4()); }

}  // namespace vellomar::commands::gallery
