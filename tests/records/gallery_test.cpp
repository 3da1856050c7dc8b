// The Gallery record, its two written forms and gallery_from_json.

#include "records/gallery.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vellomar::records;
using namespace vellomar::records::tests;

namespace {

// The eight required keys, and the record they give alone.
const std::string required8 = R"("id":"a1","galleryId":"g1","name":"N","isPublic":true,"hasPassword":false,)"
                              R"("createdAt":"2024-01-01T00:00:00+00:00","pictureCount":0,"syncedToCloud":false)";

// Gives the record that the eight required keys produce alone. hasPassword, pictureCount and
// syncedToCloud are left as constructed. Cases comparing against it therefore also rely on Gallery
// defaulting these to false, 0 and false.
Gallery minimal()
{
    Gallery g;
    g.id = "a1";
    g.gallery_id = "g1";
    g.name = "N";
    g.is_public = true;
    g.created_at = "2024-01-01T00:00:00+00:00";
    return g;
}

// Starts from minimal() and applies the given callable, so a case states only the fields its
// expected record changes; the auto parameter makes this a function template.
Gallery with(auto change)
{
    Gallery g = minimal();
    change(g);
    return g;
}

// Sets every kind of field at once. The name holds a quote and a newline to exercise escaping, and
// description stays unset so it writes as null.
Gallery full()
{
    Gallery g;
    g.id = "abc";
    g.gallery_id = "abc";
    g.name = "Wedding \"A\"\nline";
    g.gallery_date = "2024-05-01";
    g.is_public = true;
    g.created_at = "2024-05-01T10:00:00.123+00:00";
    g.picture_count = 3;
    g.default_picture_price = 12.5;
    g.thumbnail_picture_id = "abc_0";
    g.thumbnail_url = "thumbnails/a.jpg";
    g.should_sync = true;
    g.synced_pictures = {"a.jpg", "b.jpg"};
    return g;
}

// The 13 leading elements of the array form of minimal().
const std::string array13 = R"("a1","g1","N",null,null,true,false,"2024-01-01T00:00:00+00:00",0,null,false,null,null)";

using Case = ReadCase<Gallery>;

// Wraps member text in braces, so obj(required8) is 154 bytes: 152 bytes of members between the
// braces, with the closing brace at column 154.
std::string obj(const std::string& members) { return "{" + members + "}"; }

}  // namespace

// Each Case is built from a name, an input text, and either an expected Gallery or the exact error
// string.
class GalleryFromJson : public testing::TestWithParam<Case> {};

TEST_P(GalleryFromJson, Reads) { expect_read(gallery_from_json(GetParam().text), GetParam(), gallery_to_json); }

// Error texts give a 1-based line and column, usually of the last byte read when the error
// appeared. In {"id":"a","id": the duplicate is reported at 14, the closing quote of the second
// key, before its value is read. {"pictureCount":5.0} fails at 19, on the final 0. An array or
// object where a string is wanted is reported at the colon instead: column 6 in {"id":[1]}.
// Missing fields are named in field order at the closing brace, so a text lacking both name and
// createdAt reports name at 101.
INSTANTIATE_TEST_SUITE_P(
    ObjectForm, GalleryFromJson,
    testing::Values(
        Case{"only_required_keys", obj(required8), minimal()},
        Case{"keys_in_any_order",
             R"({"syncedToCloud":false,"pictureCount":0,"createdAt":"2024-01-01T00:00:00+00:00",)"
             R"("hasPassword":false,"isPublic":true,"name":"N","galleryId":"g1","id":"a1"})",
             minimal()},
        Case{"all_fields",
             obj(required8
                 + R"(,"description":"d","galleryDate":"2024-05-01","defaultPicturePrice":9.99,)"
                   R"("thumbnailPictureId":"a1_0","thumbnailUrl":"thumbnails/x.png",)"
                   R"("shouldSync":true,"syncedPictures":["x.png","y.png"])"),
             with([](Gallery& g) {
                 // Every optional key present sets its field, and reading 9.99 must give the very
                 // same double as the 9.99 literal here.
                 g.description = "d";
                 g.gallery_date = "2024-05-01";
                 g.default_picture_price = 9.99;
                 g.thumbnail_picture_id = "a1_0";
                 g.thumbnail_url = "thumbnails/x.png";
                 g.should_sync = true;
                 g.synced_pictures = {"x.png", "y.png"};
             })},
        Case{"optional_texts_null",
             obj(required8
                 + R"(,"description":null,"galleryDate":null,)"
                   R"("defaultPicturePrice":null,"thumbnailPictureId":null,"thumbnailUrl":null)"),
             minimal()},
        Case{"whitespace_everywhere",
             " \t\r\n{ \"id\" : \"a1\" ,\n\"galleryId\":\"g1\",\"name\":\"N\",\"isPublic\":true,"
             "\"hasPassword\":false,\"createdAt\":\"2024-01-01T00:00:00+00:00\",\"pictureCount\":0,"
             "\"syncedToCloud\":false\r\n}\n\n  \n",
             minimal()},
        Case{"escaped_key_matches", obj(R"("\u0069d":"a1",)" + required8.substr(10)), minimal()},
        Case{"unknown_keys_skipped",
             obj(R"("extra":{"a":[1,2,{"b":null}],"c":"\u00e9"},)" + required8
                 + R"(,"x":1,"x":[true],"ID":"z","Name":5)"),
             minimal()},
        Case{"unknown_key_deeply_nested",
             obj(R"("deep":)" + std::string(5000, '[') + std::string(5000, ']') + "," + required8), minimal()},
        Case{"price_integer_is_double", obj(required8 + R"(,"defaultPicturePrice":10)"),
             with([](Gallery& g) { g.default_picture_price = 10.0; })},
        Case{"price_exponent", obj(required8 + R"(,"defaultPicturePrice":1e16)"),
             with([](Gallery& g) { g.default_picture_price = 1e16; })},
        Case{"price_underflow_is_zero", obj(required8 + R"(,"defaultPicturePrice":1e-400)"),
             with([](Gallery& g) { g.default_picture_price = 0.0; })},
        Case{"count_max",
             obj(R"("pictureCount":2147483647,)" + required8.substr(0, required8.find(",\"pictureCount\""))
                 + R"(,"syncedToCloud":false)"),
             with([](Gallery& g) { g.picture_count = 2147483647; })},
        Case{"count_min",
             obj(required8.substr(0, required8.find(",\"pictureCount\""))
                 + R"(,"pictureCount":-2147483648,"syncedToCloud":false)"),
             with([](Gallery& g) { g.picture_count = -2147483647 - 1; })},
        Case{"non_ascii_texts",
             obj(R"("id":"a1","galleryId":"g1","name":"Caf\u00e9 )"
                 "\xF0\x9F\x93\xB7"
                 R"(",)"
                 R"("isPublic":true,"hasPassword":false,"createdAt":"2024-01-01T00:00:00+00:00",)"
                 R"("pictureCount":0,"syncedToCloud":false)"),
             with([](Gallery& g) { g.name = "Caf\xC3\xA9 \xF0\x9F\x93\xB7"; })},
        Case{"repeated_unknown_key", obj(R"("x":1,"x":2,)" + required8), minimal()},
        Case{"empty", "{}", std::string("missing field `id` at line 1 column 2")},
        Case{"empty_spaced", "{ \n }", std::string("missing field `id` at line 2 column 2")},
        Case{"lacks_name_and_createdAt",
             R"({"id":"a","galleryId":"a","isPublic":true,"hasPassword":false,"pictureCount":0,"syncedToCloud":false})",
             std::string("missing field `name` at line 1 column 101")},
        Case{"lacks_synced_to_cloud", obj(required8.substr(0, required8.find(",\"syncedToCloud\""))),
             std::string("missing field `syncedToCloud` at line 1 column 132")},
        Case{"name_number_lacks_id", R"({"name":5})",
             std::string("invalid type: integer `5`, expected a string at line 1 column 9")},
        Case{"type_error_before_later_syntax_error", R"({"name":5, "id": tru)",
             std::string("invalid type: integer `5`, expected a string at line 1 column 9")},
        Case{"duplicate_description_null", R"({"description":null,"description":null})",
             std::string("duplicate field `description` at line 1 column 33")},
        Case{"duplicate_before_value_read", R"({"id":"a","id": )",
             std::string("duplicate field `id` at line 1 column 14")},
        Case{"duplicate_spaced_before_colon", "{\"id\":\"a\",\"id\"\n :\"b\"}",
             std::string("duplicate field `id` at line 2 column 1")},
        Case{"duplicate_after_all_keys", obj(required8 + R"(,"name":"M")"),
             std::string("duplicate field `name` at line 1 column 160")},
        Case{"count_too_large",
             obj(required8.substr(0, required8.find(",\"pictureCount\""))
                 + R"(,"pictureCount":2147483648,"syncedToCloud":false)"),
             std::string("invalid value: integer `2147483648`, expected i32 at line 1 column 140")},
        Case{"count_too_small", R"({"pictureCount":-2147483649})",
             std::string("invalid value: integer `-2147483649`, expected i32 at line 1 column 27")},
        Case{"count_huge", R"({"pictureCount":123456789012345678901234567890})",
             std::string("invalid value: integer `123456789012345678901234567890`, expected i32 at line 1 column 46")},
        Case{"count_fraction", R"({"pictureCount":5.0})",
             std::string("invalid type: floating point `5.0`, expected i32 at line 1 column 19")},
        Case{"count_exponent", R"({"pictureCount":1e2})",
             std::string("invalid type: floating point `100.0`, expected i32 at line 1 column 19")},
        Case{"count_null", R"({"pictureCount":null})",
             std::string("invalid type: null, expected i32 at line 1 column 20")},
        Case{"count_text", R"({"pictureCount":"3"})",
             std::string("invalid type: string \"3\", expected i32 at line 1 column 19")},
        Case{"id_null", R"({"id":null})", std::string("invalid type: null, expected a string at line 1 column 10")},
        Case{"id_bool", R"({"id":true})",
             std::string("invalid type: boolean `true`, expected a string at line 1 column 10")},
        Case{"id_array", R"({"id":[1]})", std::string("invalid type: sequence, expected a string at line 1 column 6")},
        Case{"id_object", R"({"id":{}})", std::string("invalid type: map, expected a string at line 1 column 6")},
        Case{"description_number", R"({"description":1.5})",
             std::string("invalid type: floating point `1.5`, expected a string at line 1 column 18")},
        Case{"is_public_text", R"({"isPublic":"yes"})",
             std::string("invalid type: string \"yes\", expected a boolean at line 1 column 17")},
        Case{"is_public_text_escapes", R"({"isPublic":"a\"b\n"})",
             std::string("invalid type: string \"a\\\"b\\n\", expected a boolean at line 1 column 20")},
        Case{"should_sync_null", obj(required8 + R"(,"shouldSync":null)"),
             std::string("invalid type: null, expected a boolean at line 1 column 171")},
        Case{"synced_pictures_null", obj(required8 + R"(,"syncedPictures":null)"),
             std::string("invalid type: null, expected a sequence at line 1 column 175")},
        Case{"synced_pictures_element_number", R"({"syncedPictures":["a",1]})",
             std::string("invalid type: integer `1`, expected a string at line 1 column 24")},
        Case{"synced_pictures_trailing_comma", R"({"syncedPictures":["a",]})",
             std::string("trailing comma at line 1 column 24")},
        Case{"price_text", R"({"defaultPicturePrice":"x"})",
             std::string("invalid type: string \"x\", expected f64 at line 1 column 26")},
        Case{"price_bool", R"({"defaultPicturePrice":false})",
             std::string("invalid type: boolean `false`, expected f64 at line 1 column 28")},
        Case{"price_out_of_range", R"({"defaultPicturePrice":1e400})",
             std::string("number out of range at line 1 column 28")},
        Case{"price_negative_out_of_range", R"({"defaultPicturePrice":-1.5e309})",
             std::string("number out of range at line 1 column 31")},
        Case{"unknown_member_bad_syntax", R"({"x":[1,2,]})", std::string("trailing comma at line 1 column 11")},
        Case{"unknown_member_eof", R"({"x":{"y":)", std::string("EOF while parsing a value at line 1 column 10")},
        Case{"unknown_member_eof_after_comma", R"({"x":{"y":1,)",
             std::string("EOF while parsing an object at line 1 column 12")},
        Case{"unknown_member_number_out_of_range", obj(R"("x":[1e400,-1e400],)" + required8), minimal()},
        Case{"eof_after_comma", R"({"id":"a",)", std::string("EOF while parsing a value at line 1 column 10")},
        Case{"trailing_comma_in_object", obj(required8 + ","), std::string("trailing comma at line 1 column 155")},
        Case{"missing_colon", R"({"id" "a"})", std::string("expected `:` at line 1 column 7")},
        Case{"missing_comma", R"({"id":"a" "name":"b"})", std::string("expected `,` or `}` at line 1 column 11")},
        Case{"key_not_string", R"({id:"a"})", std::string("key must be a string at line 1 column 2")},
        Case{"single_quotes", R"({'id':'a'})", std::string("key must be a string at line 1 column 2")},
        Case{"comment", "{/* c */}", std::string("key must be a string at line 1 column 2")},
        Case{"raw_control_character", "{\"id\":\"a\tb\"}",
             std::string("control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9")},
        Case{"invalid_utf8", "{\"id\":\"\xFF\"}", std::string("invalid UTF-8 at line 1 column 8")},
        Case{"unclosed_object", "{" + required8, std::string("EOF while parsing an object at line 1 column 153")},
        Case{"unclosed_string", R"({"id":"a)", std::string("EOF while parsing a string at line 1 column 8")},
        Case{"error_on_third_line", "{\n  \"id\": \"a\",\n  \"pictureCount\": 1.5\n}",
             std::string("invalid type: floating point `1.5`, expected i32 at line 3 column 21")}));

// The array form lists values in the same order as the written keys, id through syncedPictures.
// Thirteen elements suffice, and the last two, shouldSync and syncedPictures, may be left off, yet
// a short array still reports the full count of 15. Columns follow the same rule as above. array13
// is 85 bytes, so a sixteenth element draws "trailing characters" at 97, its opening quote, and
// twelve elements fail at 82, the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, GalleryFromJson,
    testing::Values(Case{"thirteen_elements", "[" + array13 + "]", minimal()},
                    Case{"fourteen_elements", "[" + array13 + ",true]", with([](Gallery& g) { g.should_sync = true; })},
                    Case{"fifteen_elements", "[" + array13 + R"(,true,["p.jpg"]])", with([](Gallery& g) {
                             // With fifteen elements the last two fill shouldSync and
                             // syncedPictures, in that order.
                             g.should_sync = true;
                             g.synced_pictures = {"p.jpg"};
                         })},
                    Case{"spaced", "[ " + array13 + " ]\n", minimal()},
                    Case{"empty_array", "[]",
                         std::string("invalid length 0, expected struct Gallery with 15 elements at line 1 column 2")},
                    Case{
                        "twelve_elements", "[" + array13.substr(0, array13.rfind(',')) + "]",
                        std::string("invalid length 12, expected struct Gallery with 15 elements at line 1 column 82")},
                    Case{"one_element", R"(["a"])",
                         std::string("invalid length 1, expected struct Gallery with 15 elements at line 1 column 5")},
                    Case{"sixteen_elements", "[" + array13 + R"(,false,[],"x"])",
                         std::string("trailing characters at line 1 column 97")},
                    Case{"fifteen_and_trailing_comma", "[" + array13 + R"(,false,[],])",
                         std::string("trailing comma at line 1 column 97")},
                    Case{"faulty_element_before_end", R"(["a",5])",
                         std::string("invalid type: integer `5`, expected a string at line 1 column 6")},
                    Case{"null_where_required", R"(["a","b",null])",
                         std::string("invalid type: null, expected a string at line 1 column 13")},
                    Case{"should_sync_null", "[" + array13 + ",null]",
                         std::string("invalid type: null, expected a boolean at line 1 column 91")},
                    Case{"missing_comma", R"(["a" "b"])", std::string("expected `,` or `]` at line 1 column 6")},
                    Case{"trailing_comma_short", R"(["a",])", std::string("trailing comma at line 1 column 6")},
                    Case{"unclosed", R"(["a",)", std::string("EOF while parsing a value at line 1 column 5")}));

INSTANTIATE_TEST_SUITE_P(
    WholeText, GalleryFromJson,
    testing::Values(
        Case{"nothing", "", std::string("EOF while parsing a value at line 1 column 0")},
        Case{"only_whitespace", "  \n\t ", std::string("EOF while parsing a value at line 2 column 2")},
        Case{"byte_order_mark", "\xEF\xBB\xBF" + obj(required8),
             std::string("byte-order mark not allowed at line 1 column 1")},
        Case{"followed_by_blank_lines", obj(required8) + "\n\n \r\n", minimal()},
        Case{"followed_by_character", obj(required8) + "\n x", std::string("trailing characters at line 2 column 2")},
        Case{"followed_by_second_object", obj(required8) + "{}",
             std::string("trailing characters at line 1 column 155")},
        Case{"a_number", "5", std::string("invalid type: integer `5`, expected struct Gallery at line 1 column 1")},
        Case{"a_float", "-0.5e1",
             std::string("invalid type: floating point `-5.0`, expected struct Gallery at line 1 column 6")},
        Case{"a_string", R"("x")",
             std::string("invalid type: string \"x\", expected struct Gallery at line 1 column 3")},
        Case{"null", "null", std::string("invalid type: null, expected struct Gallery at line 1 column 4")},
        Case{"true", " true", std::string("invalid type: boolean `true`, expected struct Gallery at line 1 column 5")},
        Case{"no_value", "x", std::string("expected value at line 1 column 1")},
        Case{"bad_literal", "nul", std::string("EOF while parsing a value at line 1 column 3")},
        Case{"bad_number", "-x", std::string("invalid number at line 1 column 2")},
        Case{"open_brace", "{", std::string("EOF while parsing an object at line 1 column 1")},
        Case{"open_bracket", "[", std::string("EOF while parsing a list at line 1 column 1")}));

// The gallery writers keep a fixed key order, id to syncedPictures, the same order as the array
// form, rather than sorting keys like the generic writer. Every key is written, with unset options
// as null.
TEST(GalleryWriters, PrettyFormLayout)
{
    EXPECT_EQ(gallery_to_pretty_json(full()),
              "{\n"
              "  \"id\": \"abc\",\n"
              "  \"galleryId\": \"abc\",\n"
              "  \"name\": \"Wedding \\\"A\\\"\\nline\",\n"
              "  \"description\": null,\n"
              "  \"galleryDate\": \"2024-05-01\",\n"
              "  \"isPublic\": true,\n"
              "  \"hasPassword\": false,\n"
              "  \"createdAt\": \"2024-05-01T10:00:00.123+00:00\",\n"
              "  \"pictureCount\": 3,\n"
              "  \"defaultPicturePrice\": 12.5,\n"
              "  \"syncedToCloud\": false,\n"
              "  \"thumbnailPictureId\": \"abc_0\",\n"
              "  \"thumbnailUrl\": \"thumbnails/a.jpg\",\n"
              "  \"shouldSync\": true,\n"
              "  \"syncedPictures\": [\n"
              "    \"a.jpg\",\n"
              "    \"b.jpg\"\n"
              "  ]\n"
              "}");
}

// Even a minimal record writes all fifteen keys: unset optional texts and price as null, and an
// empty syncedPictures as [] on one line.
TEST(GalleryWriters, PrettyFormOfMinimalRecordCarriesAllKeys)
{
    EXPECT_EQ(gallery_to_pretty_json(minimal()),
              "{\n"
              "  \"id\": \"a1\",\n"
              "  \"galleryId\": \"g1\",\n"
              "  \"name\": \"N\",\n"
              "  \"description\": null,\n"
              "  \"galleryDate\": null,\n"
              "  \"isPublic\": true,\n"
              "  \"hasPassword\": false,\n"
              "  \"createdAt\": \"2024-01-01T00:00:00+00:00\",\n"
              "  \"pictureCount\": 0,\n"
              "  \"defaultPicturePrice\": null,\n"
              "  \"syncedToCloud\": false,\n"
              "  \"thumbnailPictureId\": null,\n"
              "  \"thumbnailUrl\": null,\n"
              "  \"shouldSync\": false,\n"
              "  \"syncedPictures\": []\n"
              "}");
}

// The compact form has the same key order and escapes, with no blanks at all.
TEST(GalleryWriters, CompactForm)
{
    EXPECT_EQ(gallery_to_json(minimal()),
              R"({"id":"a1","galleryId":"g1","name":"N","description":null,"galleryDate":null,"isPublic":true,)"
              R"("hasPassword":false,"createdAt":"2024-01-01T00:00:00+00:00","pictureCount":0,)"
              R"("defaultPicturePrice":null,"syncedToCloud":false,"thumbnailPictureId":null,"thumbnailUrl":null,)"
              R"("shouldSync":false,"syncedPictures":[]})");
    EXPECT_EQ(gallery_to_json(full()),
              R"({"id":"abc","galleryId":"abc","name":"Wedding \"A\"\nline","description":null,)"
              R"("galleryDate":"2024-05-01","isPublic":true,"hasPassword":false,)"
              R"("createdAt":"2024-05-01T10:00:00.123+00:00","pictureCount":3,"defaultPicturePrice":12.5,)"
              R"("syncedToCloud":false,"thumbnailPictureId":"abc_0","thumbnailUrl":"thumbnails/a.jpg",)"
              R"("shouldSync":true,"syncedPictures":["a.jpg","b.jpg"]})");
}

// galleries_to_json joins each record's compact form with commas inside brackets, and an empty
// list gives [].
TEST(GalleryWriters, ListForm)
{
    EXPECT_EQ(galleries_to_json({}), "[]");
    EXPECT_EQ(galleries_to_json({minimal()}), "[" + gallery_to_json(minimal()) + "]");
    EXPECT_EQ(galleries_to_json({minimal(), full()}),
              "[" + gallery_to_json(minimal()) + "," + gallery_to_json(full()) + "]");
}

TEST(GalleryWriters, PriceForms)
{
    struct PriceCase {
        std::optional<double> price;
        const char* text;
    };
    // The expected texts match format_double's: whole values keep .0, and non-finite ones are
    // written as null.
    const PriceCase cases[] = {
        {std::nullopt, "null"},
        {10.0, "10.0"},
        {12.5, "12.5"},
        {1e16, "1e+16"},
        {0.00001, "0.00001"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const PriceCase& c : cases) {
        Gallery g = minimal();
        g.default_picture_price = c.price;
        std::string compact = gallery_to_json(g);
        // The search includes the comma after the value, since syncedToCloud always follows it. A
        // longer number that merely starts with the expected text therefore does not match. The
        // pretty check expects a comma and newline the same way.
        EXPECT_NE(compact.find(std::string("\"defaultPicturePrice\":") + c.text + ","), std::string::npos) << compact;
        std::string pretty = gallery_to_pretty_json(g);
        EXPECT_NE(pretty.find(std::string("\"defaultPicturePrice\": ") + c.text + ",\n"), std::string::npos) << pretty;
    }
}

TEST(GalleryWriters, EscapesOnlyWhatItMust)
{
    Gallery g = minimal();
    g.name = "q\" b\\ s/ del\x7F \x01 tab\t \xC3\xA9";
    EXPECT_NE(gallery_to_json(g).find(R"("name":"q\" b\\ s/ del)"
                                      "\x7F"
                                      R"( \u0001 tab\t )"
                                      "\xC3\xA9\""),
              std::string::npos)
        << gallery_to_json(g);
}

TEST(GalleryRoundTrip, BothFormsReadBackEqual)
{
    Gallery odd = full();
    // sizeof odd_name - 1 keeps the leading NUL and every later byte; building the string from the
    // bare pointer would stop at the first NUL and give an empty name.
    static constexpr char odd_name[] = "\0\x1f\"\\/\r\n\t\b\f \xE2\x82\xAC";
    odd.name = std::string(odd_name, sizeof odd_name - 1);
    odd.description = "";
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
    // -2147483648 would not be an int expression.
    odd.picture_count = -2147483647 - 1;
    // 0.1 + 0.2 needs all 17 significant digits, 0.30000000000000004, to read back equal.
    odd.default_picture_price = 0.1 + 0.2;
    odd.synced_pictures = {"", "a\"b.jpg", "c\\d.png"};
    Gallery large = minimal();
    large.picture_count = 2147483647;
    large.default_picture_price = 2.5e20;
    Gallery tiny = minimal();
    tiny.default_picture_price = 1.25e-7;
    // Each record must survive both the pretty and the compact form, read back through
    // gallery_from_json and compared with the original.
    for (const Gallery& g : {minimal(), full(), odd, large, tiny}) {
        auto pretty = gallery_from_json(gallery_to_pretty_json(g));
        ASSERT_TRUE(pretty.has_value()) << pretty.error();
        EXPECT_EQ(*pretty, g);
        auto compact = gallery_from_json(gallery_to_json(g));
        ASSERT_TRUE(compact.has_value()) << compact.error();
        EXPECT_EQ(*compact, g);
    }
}

// Non-finite prices are written as null, and null reads back as an absent price. The record
// therefore comes back equal to minimal() rather than to what was written.
TEST(GalleryRoundTrip, NonFinitePriceComesBackAsNone)
{
    for (double price :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        Gallery g = minimal();
        g.default_picture_price = price;
        auto back = gallery_from_json(gallery_to_pretty_json(g));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, minimal());
    }
}

// Unknown members are dropped while reading, so writing the record back cannot bring the theme key
// out again.
TEST(GalleryRoundTrip, UnknownKeysAreDropped)
{
    auto read = gallery_from_json(obj(required8 + R"(,"theme":{"dark":true})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(gallery_to_json(*read).find("theme"), std::string::npos);
}
