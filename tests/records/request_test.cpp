// The gallery request records, read from parsed argument values.

#include "records/requests.h"

#include "support.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::records;
using namespace vellomar::records::tests;

namespace {

// The helper starts from the three required fields, and `change` applies the row's differences.
// The auto parameter makes it a template, so each lambda can be passed as it is.
CreateGalleryRequest request(auto change)
{
    CreateGalleryRequest r;
    r.name = "N";
    r.is_public = true;
    r.should_sync = false;
    change(r);
    return r;
}

// A lambda that changes nothing, for rows that expect just the required fields.
const auto plain = [](CreateGalleryRequest&) {};

using Case = ReadCase<CreateGalleryRequest>;

}  // namespace

// Each table row becomes one test and is reported by its name, through PrintTo in support.h.
class CreateGalleryRequestFromJson : public testing::TestWithParam<Case> {};

TEST_P(CreateGalleryRequestFromJson, Reads)
{
    // No writer is passed, so a read that succeeds where an error was expected prints no record.
    expect_read(create_gallery_request_from_json(parsed(GetParam().text)), GetParam());
}

// Unknown keys are ignored, even "Name" in another case and "hasPassword". Nulls on optional keys
// read as absent, while "" is a present password. In the object form a type fault is reported
// before a missing key, and among faulty members the key first in byte order wins: with name null
// and defaultPicturePrice "x", the price is named. An integer price such as 12 reads as 12.0.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateGalleryRequestFromJson,
    testing::Values(
        Case{"three_required_keys", R"({"name":"N","isPublic":true,"shouldSync":false})", request(plain)},
        Case{"page_object_for_new_gallery",
             R"({"name":"N","description":null,"galleryDate":null,"isPublic":true,"password":null,)"
             R"("shouldSync":false,"defaultPicturePrice":null})",
             request(plain)},
        Case{"all_fields",
             R"({"name":"N","description":"d","galleryDate":"2024-05-01","isPublic":false,"password":"pw",)"
             R"("shouldSync":true,"defaultPicturePrice":7.5})",
             request([](CreateGalleryRequest& r) {
                 // Every optional member is set here, so a member dropped from the reader would
                 // fail this row.
                 r.description = "d";
                 r.gallery_date = "2024-05-01";
                 r.is_public = false;
                 r.password = "pw";
                 r.should_sync = true;
                 r.default_picture_price = 7.5;
             })},
        Case{"empty_password_is_present", R"({"name":"N","isPublic":true,"shouldSync":false,"password":""})",
             request([](CreateGalleryRequest& r) { r.password = ""; })},
        Case{"price_integer_is_double", R"({"name":"N","isPublic":true,"shouldSync":false,"defaultPicturePrice":12})",
             request([](CreateGalleryRequest& r) { r.default_picture_price = 12.0; })},
        Case{"unknown_keys_ignored",
             R"({"name":"N","isPublic":true,"shouldSync":false,"zzz":{"a":[1]},"Name":5,"hasPassword":1})",
             request(plain)},
        Case{"array_of_seven", R"(["N",null,"2024-05-01",true,null,false,3])", request([](CreateGalleryRequest& r) {
                 // The array form is positional, in the order name, description, galleryDate,
                 // isPublic, password, shouldSync, defaultPicturePrice. Its nulls leave optionals
                 // absent, and the integer 3 reads as 3.0. An element of the wrong type is
                 // reported before a wrong length, as ["N",1] shows, and too many elements gives
                 // the "fewer elements" text.
                 r.gallery_date = "2024-05-01";
                 r.default_picture_price = 3.0;
             })},
        Case{"empty_object", "{}", std::string("missing field `name`")},
        Case{"should_sync_absent", R"({"name":"N","isPublic":true})", std::string("missing field `shouldSync`")},
        Case{"is_public_absent", R"({"name":"N","shouldSync":true})", std::string("missing field `isPublic`")},
        Case{"description_number_before_missing_key", R"({"name":"N","description":5,"shouldSync":true})",
             std::string("invalid type: integer `5`, expected a string")},
        Case{"byte_order_decides_which_fault", R"({"name":null,"defaultPicturePrice":"x"})",
             std::string("invalid type: string \"x\", expected f64")},
        Case{"name_null", R"({"name":null,"isPublic":true,"shouldSync":false})",
             std::string("invalid type: null, expected a string")},
        Case{"is_public_text", R"({"name":"N","isPublic":"true","shouldSync":false})",
             std::string("invalid type: string \"true\", expected a boolean")},
        Case{"should_sync_null", R"({"name":"N","isPublic":true,"shouldSync":null})",
             std::string("invalid type: null, expected a boolean")},
        Case{"price_bool", R"({"defaultPicturePrice":true})",
             std::string("invalid type: boolean `true`, expected f64")},
        Case{"array_of_six", R"(["N",null,null,true,null,false])",
             std::string("invalid length 6, expected struct CreateGalleryRequest with 7 elements")},
        Case{"array_of_eight", R"(["N",null,null,true,null,false,null,1])",
             std::string("invalid length 8, expected fewer elements in array")},
        Case{"empty_array", "[]",
             std::string("invalid length 0, expected struct CreateGalleryRequest with 7 elements")},
        Case{"short_array_faulty_element", R"(["N",1])", std::string("invalid type: integer `1`, expected a string")},
        Case{"array_null_where_required", R"([null])", std::string("invalid type: null, expected a string")},
        Case{"a_number", "5", std::string("invalid type: integer `5`, expected struct CreateGalleryRequest")},
        Case{"a_float", "5.0", std::string("invalid type: floating point `5.0`, expected struct CreateGalleryRequest")},
        Case{"a_text", R"("x")", std::string("invalid type: string \"x\", expected struct CreateGalleryRequest")},
        Case{"null", "null", std::string("invalid type: null, expected struct CreateGalleryRequest")}));

// Update accepts the same object and array forms as create. Only its error texts name
// UpdateGalleryRequest.
TEST(UpdateGalleryRequestFromJson, ReadsLikeCreateWithItsOwnName)
{
    auto ok =
        update_gallery_request_from_json(parsed(R"({"name":"N","isPublic":true,"shouldSync":true,"password":"x"})"));
    // Streaming the error makes a failed read print its refusal text.
    ASSERT_TRUE(ok.has_value()) << ok.error();
    UpdateGalleryRequest expected;
    expected.name = "N";
    expected.is_public = true;
    expected.should_sync = true;
    expected.password = "x";
    EXPECT_EQ(*ok, expected);

    EXPECT_EQ(update_gallery_request_from_json(parsed(R"("x")")).error(),
              "invalid type: string \"x\", expected struct UpdateGalleryRequest");
    EXPECT_EQ(update_gallery_request_from_json(parsed("[]")).error(),
              "invalid length 0, expected struct UpdateGalleryRequest with 7 elements");
    // Nine elements, but the first is an integer, so the type fault on "name" is reported and the
    // length never is.
    EXPECT_EQ(update_gallery_request_from_json(parsed("[1,2,3,4,5,6,7,8,9]")).error(),
              "invalid type: integer `1`, expected a string");
    // Nine elements of valid types reach the length check and are refused as too many.
    EXPECT_EQ(update_gallery_request_from_json(parsed(R"(["N",null,null,true,null,false,null,1,2])")).error(),
              "invalid length 9, expected fewer elements in array");
    EXPECT_EQ(update_gallery_request_from_json(parsed("{}")).error(), "missing field `name`");
}
