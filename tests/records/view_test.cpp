// The one-key views of the stored settings.

#include "records/settings.h"

#include "json/reader.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::records;
using namespace vellomar::records::tests;

namespace {

// Table tests for the two narrow readers, root_folder_view_from_json and watermark_view_from_json,
// each of which pulls one member out of stored settings JSON. Each case holds a JSON text and
// either the value the view must read or the exact error text it must give, and an empty error
// marks a case that must read. The cases cover an absent member, null, an empty string, the
// positional array form, wrong types and wrong array lengths. They also cover stored texts that
// app_settings_from_json refuses but the views still read, because a view looks only at its own
// member.
struct RootCase {
    std::string text;
    std::optional<std::string> folder;  // when the view reads
    std::string error;                  // when it fails
};

struct WatermarkCase {
    std::string text;
    std::optional<std::optional<std::string>> path;  // owner none: outer has a value holding none? see below
    std::string error;
};

}  // namespace

TEST(RootFolderView, Table)
{
    const RootCase cases[] = {
        {"{}", std::nullopt, ""},
        {R"({"localRootFolder":"/photos"})", "/photos", ""},
        {R"({"localRootFolder":""})", "", ""},
        {R"({"localRootFolder":null})", std::nullopt, ""},
        // The full reader refuses these; the view does not look at the faulty members.
        {R"({"apiKey":5,"owner":{"name":""},"localRootFolder":"/p"})", "/p", ""},
        {R"({"owner":"x","localRootFolder":"/p","zzz":[}]})", std::nullopt, "parse"},
        {R"(["/p"])", "/p", ""},
        {R"([null])", std::nullopt, ""},
        {R"({"localRootFolder":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {"[]", std::nullopt, "invalid length 0, expected struct Settings with 1 element"},
        {"[null,null,null,\"/p\",null]", std::nullopt, "invalid length 5, expected fewer elements in array"},
        {"[5,null]", std::nullopt, "invalid type: integer `5`, expected a string"},
        {"null", std::nullopt, "invalid type: null, expected struct Settings"},
        {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct Settings"},
    };
    // A case whose error is "parse" holds text that the JSON reader itself refuses, so only that
    // refusal is checked and the view is never called.
    for (const RootCase& c : cases) {
        if (c.error == "parse") {
            EXPECT_FALSE(json::parse(c.text).has_value());
            continue;
        }
        // In the array form the root view takes the first element as the folder: ["/p"] reads "/p"
        // and [5,null] fails on the 5.
        auto view = root_folder_view_from_json(parsed(c.text));
        if (!c.error.empty()) {
            ASSERT_FALSE(view.has_value()) << c.text;
            EXPECT_EQ(view.error(), c.error) << c.text;
        } else {
            // The view's error is streamed as well, so a case that fails when it should read shows
            // the text it got.
            ASSERT_TRUE(view.has_value()) << c.text << ": " << view.error();
            EXPECT_EQ(view->local_root_folder, c.folder) << c.text;
        }
    }
}

// The owner is a nested object, so these cases also check that errors inside it are reported under
// the OwnerConfig name, and that the owner has its own array form in which ["/wm.png"] reads as
// the watermark path.
TEST(WatermarkView, Table)
{
    struct Case {
        std::string text;
        WatermarkView expected;
        std::string error;
    };
    // Builds the expected view for an owner that is present, with the given path. WatermarkView{}
    // is the expected view when owner is absent or null, so the table tells a missing owner apart
    // from an owner without a path.
    auto owner_with = [](std::optional<std::string> path) {
        return WatermarkView{WatermarkOwnerView{std::move(path)}};
    };
    const Case cases[] = {
        {"{}", WatermarkView{}, ""},
        {R"({"owner":null})", WatermarkView{}, ""},
        {R"({"owner":{}})", owner_with(std::nullopt), ""},
        {R"({"owner":{"watermarkPath":null}})", owner_with(std::nullopt), ""},
        {R"({"owner":{"watermarkPath":""}})", owner_with(""), ""},
        {R"({"owner":{"watermarkPath":"/wm.png"}})", owner_with("/wm.png"), ""},
        // An owner that lacks email, and an apiKey that is a number: the full reader refuses.
        {R"({"apiKey":5,"owner":{"name":"A","watermarkPath":"/wm.png"},"localRootFolder":7})", owner_with("/wm.png"),
         ""},
        {R"({"owner":["/wm.png"]})", owner_with("/wm.png"), ""},
        {R"([{"watermarkPath":"/w"}])", owner_with("/w"), ""},
        {R"([null])", WatermarkView{}, ""},
        {R"({"owner":"x"})", {}, "invalid type: string \"x\", expected struct OwnerConfig"},
        {R"({"owner":5})", {}, "invalid type: integer `5`, expected struct OwnerConfig"},
        {R"({"owner":{"watermarkPath":1.5}})", {}, "invalid type: floating point `1.5`, expected a string"},
        {R"({"owner":[]})", {}, "invalid length 0, expected struct OwnerConfig with 1 element"},
        {R"({"owner":["a","b","c","d","e","f"]})", {}, "invalid length 6, expected fewer elements in array"},
        {"[]", {}, "invalid length 0, expected struct Settings with 1 element"},
        {"[null,null,null,\"/p\",null]", {}, "invalid length 5, expected fewer elements in array"},
        {"null", {}, "invalid type: null, expected struct Settings"},
        {"true", {}, "invalid type: boolean `true`, expected struct Settings"},
    };
    // Same check as the root table: an error case must fail with exactly its text, and any other
    // case must read a view equal to the expected one, owner and path included.
    for (const Case& c : cases) {
        auto view = watermark_view_from_json(parsed(c.text));
        if (!c.error.empty()) {
            ASSERT_FALSE(view.has_value()) << c.text;
            EXPECT_EQ(view.error(), c.error) << c.text;
        } else {
            ASSERT_TRUE(view.has_value()) << c.text << ": " << view.error();
            EXPECT_EQ(*view, c.expected) << c.text;
        }
    }
}

TEST(Views, ReadWhatTheFullReaderRefuses)
{
    // apiKey is a number here, which makes the full reader fail. Both views still read their own
    // member from this same value.
    json::Value stored =
        parsed(R"({"apiKey":5,"owner":{"name":"A","watermarkPath":"/wm.png"},"localRootFolder":"/p"})");
    EXPECT_FALSE(app_settings_from_json(stored).has_value());
    EXPECT_EQ(root_folder_view_from_json(stored)->local_root_folder, "/p");
    EXPECT_EQ(watermark_view_from_json(stored)->owner->watermark_path, "/wm.png");
}
