#pragma once

// Gallery identifiers: 12 base-62 symbols drawn from a random version-4 UUID.

#include <array>
#include <cstdint>
#include <string>

namespace vellomar::commands::gallery {

__extension__ typedef unsigned __int128 Uint128;

using UuidBytes = std::array<std::uint8_t, 16>;

// 62 to the power 12: every identifier's value is below it.
inline constexpr Uint128 gallery_id_modulus =
    static_cast<Uint128>(62ULL * 62 * 62 * 62 * 62 * 62) * (62ULL * 62 * 62 * 62 * 62 * 62);

// The base-62 digits of n, most significant first, no leading zeros; 0 gives "0".
std::string to_base62(Uint128 n);

// The identifier of a UUID: its bytes read big-endian, modulo 62^12, in base 62, padded to 12.
std::string gallery_id_from_uuid(const UuidBytes& uuid);

// A random version-4 UUID (122 random bits from the system's random source).
UuidBytes random_uuid_v4();

std::string new_gallery_id();

}  // namespace vellomar::commands::gallery
