// Every required key of every record that is read, left out alone, is refused with its own
// missing-field text; a record that became lenient about one of them would let half-written
// files and arguments through.

#include "records/gallery.h"
#include "records/requests.h"
#include "records/settings.h"

#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vellomar::records;
using namespace vellomar::records::tests;

namespace {

struct Member {
    std::string key;
    std::string value;  // JSON text
    bool required;
};

// The object text of the members, without the one named `left_out`.
std::string object_without(const std::vector<Member>& members, const std::string& left_out)
{
    std::string text = "{";
    for (const Member& m : members) {
        if (m.key == left_out)
            continue;
        if (text.size() > 1)
            text += ",";
        text += "\"" + m.key + "\":" + m.value;
    }
    return text + "}";
}

struct RecordReader {
    std::string record;
    std::vector<Member> members;
    // The error text of reading the object text, or "" when it was read.
    std::function<std::string(const std::string&)> read;
    // What follows "missing field `k`" for this reader, given the text read.
    std::function<std::string(const std::string&)> position;
};

template <class Result>
std::string error_of(const Result& result)
{
    return result.has_value() ? std::string() : result.error();
}

std::string no_position(const std::string&) { return ""; }
// Errors of a record read from a file point at the closing brace, the last byte read.
std::string at_end(const std::string& text) { return " at line 1 column " + std::to_string(text.size()); }

const std::vector<Member> request_members = {
    {"name", R"("N")", true},
    {"description", R"("d")", false},
    {"galleryDate", R"("2024-01-01")", false},
    {"isPublic", "true", true},
    {"password", R"("p")", false},
    {"shouldSync", "false", true},
    {"defaultPicturePrice", "2.5", false},
};

std::vector<RecordReader> readers()
{
    return {
        {"Gallery",
         {{"id", R"("a")", true},
          {"galleryId", R"("a")", true},
          {"name", R"("N")", true},
          {"description", R"("d")", false},
          {"galleryDate", R"("2024-01-01")", false},
          {"isPublic", "true", true},
          {"hasPassword", "false", true},
          {"createdAt", R"("2024-01-01T00:00:00+00:00")", true},
          {"pictureCount", "0", true},
          {"defaultPicturePrice", "1.5", false},
          {"syncedToCloud", "false", true},
          {"thumbnailPictureId", R"("a_0")", false},
          {"thumbnailUrl", R"("thumbnails/x.jpg")", false},
          {"shouldSync", "true", false},
          {"syncedPictures", "[]", false}},
         [](const std::string& text) { return error_of(gallery_from_json(text)); },
         at_end},
        {"CreateGalleryRequest", request_members,
         [](const std::string& text) { return error_of(create_gallery_request_from_json(parsed(text))); }, no_position},
        {"UpdateGalleryRequest", request_members,
         [](const std::string& text) { return error_of(update_gallery_request_from_json(parsed(text))); }, no_position},
        {"OwnerConfig",
         {{"name", R"("N")", true},
          {"companyName", R"("C")", true},
          {"address", R"("A")", true},
          {"email", R"("e")", true},
          {"logoPath", R"("l")", true},
          {"watermarkPath", R"("w")", true}},
         [](const std::string& text) { return error_of(owner_config_from_json(parsed(text))); },
         no_position},
    };
}

TEST(RequiredFields, EachAbsentKeyIsRefusedByName)
{
    for (const RecordReader& reader : readers()) {
        const std::string whole = object_without(reader.members, "");
        EXPECT_EQ(reader.read(whole), "") << reader.record << " refused its complete form";
        for (const Member& m : reader.members) {
            const std::string text = object_without(reader.members, m.key);
            const std::string expected =
                m.required ? "missing field `" + m.key + "`" + reader.position(text) : std::string();
            EXPECT_EQ(reader.read(text), expected) << reader.record << " without " << m.key;
        }
    }
}

}  // namespace
