// Picture and GalleryWithPictures answer forms.

#include "records/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

using namespace vellomar::records;

namespace {

// The listing makes reference numbers; the record only writes the text it is given.
Picture picture(int number, std::string reference)
{
    // The thumbnail path is derived from the file name, so picture(0, ...) gives "IMG_0.jpg" and
    // "thumbnails/IMG_0.jpg". Price and the cloud flag stay as constructed unless a test sets
    // them.
    Picture p;
    p.id = "g1_" + std::to_string(number);
    p.reference_number = std::move(reference);
    p.original_file_name = "IMG_" + std::to_string(number) + ".jpg";
    p.thumbnail_path = "thumbnails/" + p.original_file_name;
    p.upload_date = "2024-01-01T00:00:00.5+00:00";
    return p;
}

// id and gallery_id hold the same text, matching the "g1_" prefix of the pictures' ids.
Gallery gallery()
{
    Gallery g;
    g.id = "g1";
    g.gallery_id = "g1";
    g.name = "N";
    g.created_at = "2024-01-01T00:00:00+00:00";
    return g;
}

}  // namespace

// A whole price is still written as a floating value (4 becomes 4.0), and the upload date's
// fractional seconds are written exactly as given.
TEST(PictureToJson, WritesTheSevenKeysInOrder)
{
    Picture p = picture(0, "0001");
    p.price = 4;
    p.synced_to_cloud = true;
    EXPECT_EQ(picture_to_json(p),
              R"({"id":"g1_0","referenceNumber":"0001","originalFileName":"IMG_0.jpg",)"
              R"("thumbnailPath":"thumbnails/IMG_0.jpg","price":4.0,"uploadDate":"2024-01-01T00:00:00.5+00:00",)"
              R"("syncedToCloud":true})");
}

// An absent, NaN or infinite price is written as null, since JSON has no literal for NaN or
// infinity. The trailing comma in the search also checks that price is not the last key.
TEST(PictureToJson, PriceNoneOrNotFiniteIsNull)
{
    for (std::optional<double> price : {std::optional<double>(), std::optional<double>(std::nan("")),
                                        std::optional<double>(std::numeric_limits<double>::infinity())}) {
        Picture p = picture(1, "0002");
        p.price = price;
        EXPECT_NE(picture_to_json(p).find(R"("price":null,)"), std::string::npos) << picture_to_json(p);
    }
}

// Each quote and backslash in a name gains one escaping backslash, in both the file name and the
// thumbnail path.
TEST(PictureToJson, EscapesFileNames)
{
    Picture p = picture(2, "0003");
    p.original_file_name = "a\"b\\c.jpg";
    p.thumbnail_path = "thumbnails/a\"b\\c.jpg";
    std::string text = picture_to_json(p);
    EXPECT_NE(text.find(R"("originalFileName":"a\"b\\c.jpg")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("thumbnailPath":"thumbnails/a\"b\\c.jpg")"), std::string::npos) << text;
}

// Elements are joined by a bare comma with no spaces, and an empty list is "[]".
TEST(PicturesToJson, ListForm)
{
    EXPECT_EQ(pictures_to_json({}), "[]");
    EXPECT_EQ(pictures_to_json({picture(0, "0001"), picture(1, "0002")}),
              "[" + picture_to_json(picture(0, "0001")) + "," + picture_to_json(picture(1, "0002")) + "]");
}

// The gallery form is the gallery's own text with its closing brace dropped and
// `,"pictures":[...]}` appended, so "pictures" is always the last member.
TEST(GalleryWithPicturesToJson, IsTheGalleryWithOneMoreMember)
{
    GalleryWithPictures empty{gallery(), {}};
    // substr(0, size - 1) removes only the final '}'.
    std::string compact = gallery_to_json(gallery());
    EXPECT_EQ(gallery_with_pictures_to_json(empty), compact.substr(0, compact.size() - 1) + R"(,"pictures":[]})");

    // Picture 9999 carries the reference "10000", so this row also checks that the reference is
    // written as given rather than derived from the number.
    GalleryWithPictures two{gallery(), {picture(0, "0001"), picture(9999, "10000")}};
    EXPECT_EQ(gallery_with_pictures_to_json(two), compact.substr(0, compact.size() - 1) + R"(,"pictures":[)"
                                                      + picture_to_json(picture(0, "0001")) + ","
                                                      + picture_to_json(picture(9999, "10000")) + "]}");
}

// No field of these records holds a space, so any space found in the text would have come from the
// writer itself.
TEST(GalleryWithPicturesToJson, TenThousandPictures)
{
    GalleryWithPictures big{gallery(), {}};
    for (int i = 0; i < 10000; ++i)
        big.pictures.push_back(picture(i, "R" + std::to_string(i)));
    std::string text = gallery_with_pictures_to_json(big);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_NE(text.find(R"({"id":"g1_9999","referenceNumber":"R9999","originalFileName":"IMG_9999.jpg",)"),
              std::string::npos);
    // The final '}' confirms the text was closed after the last of the ten thousand pictures.
    EXPECT_EQ(text.back(), '}');
}
