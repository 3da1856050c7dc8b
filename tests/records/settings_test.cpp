// AppSettings and OwnerConfig.

#include "records/settings.h"

#include "json/reader.h"
#include "json/writer.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::records;
using namespace vellomar::records::tests;

namespace {

// The members are in the order name, companyName, address, email, logoPath, watermarkPath, the
// same order as owner_text and the owner_as_array row.
OwnerConfig owner()
{
    return OwnerConfig{"Ann", "Studio A", "1 Road", "ann@example.com", "C:\\logo.png", "/home/ann/wm.png"};
}

const std::string owner_text = R"({"name":"Ann","companyName":"Studio A","address":"1 Road","email":"ann@example.com",)"
                               R"("logoPath":"C:\\logo.png","watermarkPath":"/home/ann/wm.png"})";

// Applies the row's changes to a default AppSettings, whose five members are all absent.
AppSettings settings(auto change)
{
    AppSettings s;
    change(s);
    return s;
}

using Case = ReadCase<AppSettings>;

}  // namespace

class AppSettingsFromJson : public testing::TestWithParam<Case> {};

TEST_P(AppSettingsFromJson, Reads)
{
    // The settings writer is passed so that a read which succeeds where an error was expected
    // prints the record it read.
    expect_read(app_settings_from_json(parsed(GetParam().text)), GetParam(), app_settings_to_json);
}

// All five keys are optional, and a null reads as absent, while a present "" is kept. The owner
// may be an object or a six-element array, and each of its members is required and refuses null.
// An AppSettings array holds exactly five elements, and "/photos" at index 3 is localRootFolder.
// With owner 1 and apiKey 2 both wrong, apiKey is named, the key first in byte order.
INSTANTIATE_TEST_SUITE_P(
    Table, AppSettingsFromJson,
    testing::Values(
        Case{"empty_object", "{}", AppSettings{}},
        Case{"only_root_folder", R"({"localRootFolder":"/photos"})",
             settings([](AppSettings& s) { s.local_root_folder = "/photos"; })},
        Case{"everything",
             R"({"apiKey":"k","owner":)" + owner_text
                 + R"(,"dataFolder":"","localRootFolder":"/p","serverEndpoint":"https://x"})",
             settings([](AppSettings& s) {
                 // Every member is set, including the empty dataFolder, so this row checks that ""
                 // is not read as absent.
                 s.api_key = "k";
                 s.owner = owner();
                 s.data_folder = "";
                 s.local_root_folder = "/p";
                 s.server_endpoint = "https://x";
             })},
        Case{"all_null",
             R"({"apiKey":null,"owner":null,"dataFolder":null,"localRootFolder":null,"serverEndpoint":null})",
             AppSettings{}},
        Case{"other_keys_ignored", R"({"theme":{"dark":true},"localRootFolder":"/p","zz":[1]})",
             settings([](AppSettings& s) { s.local_root_folder = "/p"; })},
        Case{"owner_as_array",
             R"({"owner":["Ann","Studio A","1 Road","ann@example.com","C:\\logo.png","/home/ann/wm.png"]})",
             settings([](AppSettings& s) { s.owner = owner(); })},
        Case{"owner_empty_watermark",
             R"({"owner":{"name":"","companyName":"","address":"","email":"","logoPath":"","watermarkPath":""}})",
             settings([](AppSettings& s) { s.owner = OwnerConfig{}; })},
        Case{"array_of_five", R"([null,null,null,"/photos",null])",
             settings([](AppSettings& s) { s.local_root_folder = "/photos"; })},
        Case{"non_ascii_and_escapes", R"({"localRootFolder":"C:\\Users\\Zo\u00eb\\\"Photos\""})",
             settings([](AppSettings& s) { s.local_root_folder = "C:\\Users\\Zo\xC3\xAB\\\"Photos\""; })},
        Case{"owner_empty_object", R"({"owner":{}})", std::string("missing field `name`")},
        Case{"owner_lacks_email_and_logo", R"({"owner":{"name":"","companyName":"","address":"","watermarkPath":""}})",
             std::string("missing field `email`")},
        Case{"owner_watermark_null",
             R"({"owner":{"name":"","companyName":"","address":"","email":"","logoPath":"","watermarkPath":null}})",
             std::string("invalid type: null, expected a string")},
        Case{"owner_text", R"({"owner":"x"})", std::string("invalid type: string \"x\", expected struct OwnerConfig")},
        Case{"owner_number", R"({"owner":5})", std::string("invalid type: integer `5`, expected struct OwnerConfig")},
        Case{"owner_short_array", R"({"owner":["a","b"]})",
             std::string("invalid length 2, expected struct OwnerConfig with 6 elements")},
        Case{"owner_long_array", R"({"owner":["a","b","c","d","e","f","g"]})",
             std::string("invalid length 7, expected fewer elements in array")},
        Case{"api_key_number", R"({"apiKey":5})", std::string("invalid type: integer `5`, expected a string")},
        Case{"api_key_and_owner_numbers", R"({"owner":1,"apiKey":2})",
             std::string("invalid type: integer `2`, expected a string")},
        Case{"a_text", R"("x")", std::string("invalid type: string \"x\", expected struct AppSettings")},
        Case{"null", "null", std::string("invalid type: null, expected struct AppSettings")},
        Case{"a_bool", "false", std::string("invalid type: boolean `false`, expected struct AppSettings")},
        Case{"array_of_four", "[null,null,null,null]",
             std::string("invalid length 4, expected struct AppSettings with 5 elements")},
        Case{"array_of_six", "[null,null,null,null,null,null]",
             std::string("invalid length 6, expected fewer elements in array")},
        Case{"array_faulty_element_first", "[5]", std::string("invalid type: integer `5`, expected a string")}));

// Read on its own, the owner refuses the same faults it refuses when nested in AppSettings, with
// the same texts.
TEST(OwnerConfigFromJson, ReadsTheSixTexts)
{
    auto ok = owner_config_from_json(parsed(owner_text));
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(*ok, owner());
    EXPECT_EQ(owner_config_from_json(parsed("{}")).error(), "missing field `name`");
    EXPECT_EQ(owner_config_from_json(parsed("null")).error(), "invalid type: null, expected struct OwnerConfig");
    EXPECT_EQ(owner_config_from_json(parsed(R"({"name":1})")).error(), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(owner_config_from_json(parsed(R"(["a"])")).error(),
              "invalid length 1, expected struct OwnerConfig with 6 elements");
}

// Absent members are written as null, never left out, in the declared order apiKey, owner,
// dataFolder, localRootFolder, serverEndpoint.
TEST(AppSettingsWriters, AllNoneText)
{
    EXPECT_EQ(app_settings_to_json(AppSettings{}),
              R"({"apiKey":null,"owner":null,"dataFolder":null,"localRootFolder":null,"serverEndpoint":null})");
}

// The owner is nested as its own compact text. The quote in the key and the backslash in the
// folder are escaped.
TEST(AppSettingsWriters, AnswerTextInDeclarationOrder)
{
    AppSettings s;
    s.api_key = "k\"1";
    s.owner = owner();
    s.local_root_folder = "C:\\Photos";
    EXPECT_EQ(owner_config_to_json(owner()), owner_text);
    EXPECT_EQ(app_settings_to_json(s),
              R"({"apiKey":"k\"1","owner":)" + owner_text
                  + R"(,"dataFolder":null,"localRootFolder":"C:\\Photos","serverEndpoint":null})");
}

// Written through json::to_compact, the value form lists keys in byte order (apiKey, dataFolder,
// localRootFolder, owner, serverEndpoint). That differs from app_settings_to_json's declared
// order, while both hold every key.
TEST(AppSettingsWriters, ValueHoldsEveryKey)
{
    AppSettings s;
    s.owner = owner();
    s.server_endpoint = "https://shop";
    json::Value v = app_settings_to_value(s);
    EXPECT_EQ(json::to_compact(v),
              R"({"apiKey":null,"dataFolder":null,"localRootFolder":null,"owner":{"address":"1 Road",)"
              R"("companyName":"Studio A","email":"ann@example.com","logoPath":"C:\\logo.png","name":"Ann",)"
              R"("watermarkPath":"/home/ann/wm.png"},"serverEndpoint":"https://shop"})");
    EXPECT_EQ(json::to_compact(app_settings_to_value(AppSettings{})),
              R"({"apiKey":null,"dataFolder":null,"localRootFolder":null,"owner":null,"serverEndpoint":null})");
    // The nested owner member of the settings value equals the value the owner writer gives alone.
    EXPECT_EQ(owner_config_to_value(owner()), v.as_object().at("owner"));
}

// Each record takes three paths back: its compact text parsed, its value read directly, and its
// pretty text parsed. The odd record holds empty strings, a newline, a tab, quotes, backslashes
// and non-ASCII bytes, and every path must give back an equal record.
TEST(AppSettingsRoundTrip, TextAndValueReadBackEqual)
{
    AppSettings odd;
    odd.api_key = "";
    odd.owner = OwnerConfig{"Zo\xC3\xAB \"Z\"", "", "line1\nline2", "@", "C:\\a\\b.png", ""};
    odd.data_folder = "\t";
    odd.local_root_folder = "/photos/\xE2\x82\xAC";
    odd.server_endpoint = "http://x/";
    AppSettings owner_only;
    owner_only.owner = owner();
    for (const AppSettings& s : {AppSettings{}, odd, owner_only}) {
        auto text = json::parse(app_settings_to_json(s));
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(app_settings_from_json(*text), s);
        EXPECT_EQ(app_settings_from_json(app_settings_to_value(s)), s);
        auto stored = json::parse(json::to_pretty(app_settings_to_value(s)));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(app_settings_from_json(*stored), s);
    }
    EXPECT_EQ(owner_config_from_json(owner_config_to_value(owner())), owner());
}

// An unknown key is dropped on reading, so writing the record back loses it.
TEST(AppSettingsRoundTrip, UnknownKeysAreMissingAfterwards)
{
    auto read = app_settings_from_json(parsed(R"({"theme":{"dark":true},"apiKey":"k"})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(app_settings_to_json(*read).find("theme"), std::string::npos);
}
