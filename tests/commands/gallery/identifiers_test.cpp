/*
 * Tests base-62 text for 128-bit values and gallery ids made from UUID bytes. The bytes are read
 * big-endian, reduced modulo gallery_id_modulus and padded with leading zeros to twelve symbols.
 * The version and variant bits of random UUIDs are checked too.
 */
#include "commands/gallery/identifiers.h"

#include <gtest/gtest.h>

#include <set>

namespace vellomar::commands::gallery {
namespace {

// Stores value most significant byte first. For example, 62 gives bytes[15] = 62 and zeros
// everywhere else.
UuidBytes uuid_of_value(Uint128 value)
{
    UuidBytes bytes{};
    for (int i = 15; i >= 0; --i, value >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    return bytes;
}

TEST(ToBase62, Digits)
{
    struct Case {
        Uint128 n;
        std::string text;
    };
    // gallery_id_modulus - 1 gives twelve 'z' and the modulus itself gives '1' followed by twelve
    // zeros, so the modulus is 62 to the twelfth. The largest Uint128 takes 22 digits.
    const Case cases[] = {
        {0, "0"},
        {61, "z"},
        {62, "10"},
        {62 * 62 - 1, "zz"},
        {gallery_id_modulus - 1, "zzzzzzzzzzzz"},
        {gallery_id_modulus, "1000000000000"},
        {~static_cast<Uint128>(0), "7n42DGM5Tflk9n8mt7Fhc7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_base62(c.n), c.text);
}

TEST(GalleryIdFromUuid, ReadsBytesBigEndianAndPads)
{
    // Byte 6 has high nibble 4 and byte 8 has top bits 10, the pattern random_uuid_v4 must
    // produce.
    const UuidBytes example = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(gallery_id_from_uuid(example), "XeAjheKEVRdv");

    // Reversing the bytes changes the id, which shows that byte order matters.
    UuidBytes reversed = example;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_NE(gallery_id_from_uuid(reversed), "XeAjheKEVRdv");

    // A multiple of the modulus reduces to zero, padded to twelve zeros; 62 above a multiple gives
    // "10" padded.
    EXPECT_EQ(gallery_id_from_uuid(uuid_of_value(gallery_id_modulus * 3)), "000000000000");
    EXPECT_EQ(gallery_id_from_uuid(uuid_of_value(gallery_id_modulus * 5 + 62)), "000000000010");
    EXPECT_EQ(gallery_id_from_uuid(uuid_of_value(0)), "000000000000");
}

TEST(NewGalleryId, RandomVersion4AndTwelveSymbols)
{
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        UuidBytes uuid = random_uuid_v4();
        // Version 4 in the high nibble of byte 6, and variant bits 10 in byte 8.
        ASSERT_EQ(uuid[6] >> 4, 4);
        ASSERT_EQ(uuid[8] >> 6, 2);
        std::string id = new_gallery_id();
        ASSERT_EQ(id.size(), 12u);
        ASSERT_EQ(id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos)
            << id;
        seen.insert(id);
    }
    // Any repeated id among the 2000 would fail this check.
    EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace vellomar::commands::gallery
