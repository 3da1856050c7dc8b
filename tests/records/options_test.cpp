// The dialog options and the folder listing's entries.

#include "records/options.h"

#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::records;

namespace {

using Kind = OptionError::Kind;

// A refusal, as "<key>: <kind or detail>".
template <typename Options>
std::string refusal(const Result<Options, OptionError>& read)
{
    // A read that succeeded is shown as "(read)", so each table row holds success and refusal in
    // one expected column.
    if (read)
        return "(read)";
    const OptionError& error = read.error();
    std::string text = std::string(error.key) + ": ";
    // Only an Invalid refusal carries detail text; Missing and HoldsNul are named by their kind
    // alone.
    switch (error.kind) {
    case Kind::Missing: return text + "missing";
    case Kind::HoldsNul: return text + "NUL";
    case Kind::Invalid: return text + error.detail;
    }
    // Reached only when the kind holds a value outside the three enumerators, and then the text is
    // just the key prefix.
    return text;
}

TEST(DialogOptions, RefusalsNameTheFirstFaultyOptionInDeclaredOrder)
{
    struct Case {
        const char* args;
        std::string open;
    };
    const Case cases[] = {
        {R"({})", "(read)"},
        {R"({"multiple":null,"title":null,"defaultPath":null,"filters":null})", "(read)"},
        // Looked up in the declared order, not in the keys' byte order.
        {R"({"title":1,"directory":"no"})", "directory: invalid type: string \"no\", expected a boolean"},
        {R"({"filters":3,"defaultPath":"/a\u0000b"})", "defaultPath: NUL"},
        {R"({"filters":3})", "filters: invalid type: integer `3`, expected a sequence"},
        // A filter is an object only, and its members refuse null.
        {R"({"filters":[["Images",["jpg"]]]})", "filters: invalid type: sequence, expected struct Filter"},
        {R"({"filters":[{"name":null}]})", "filters: invalid type: null, expected a string"},
        {R"({"filters":[{"extensions":null,"name":2}]})", "filters: invalid type: integer `2`, expected a string"},
        {R"({"filters":[{"extensions":["jpg",1]}]})", "filters: invalid type: integer `1`, expected a string"},
        // Nested options are read from "options" alone.
        {R"({"multiple":"x","options":{"title":false}})", "title: invalid type: boolean `false`, expected a string"},
        {R"({"multiple":"x","options":"flat"})", "multiple: invalid type: string \"x\", expected a boolean"},
    };
    // The dereference of json::parse assumes each row's text is valid JSON, which every row is
    // written to be.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(open_dialog_options_from_value(*json::parse(c.args))), c.open) << c.args;

    // A filter without "name" reads with an empty name and one without "extensions" with an empty
    // list, and "multiple", left out, reads as false.
    auto read = open_dialog_options_from_value(
        *json::parse(R"({"options":{"directory":true,"filters":[{"extensions":["jpg"]},{"name":"All"}]}})"));
    // ASSERT stops the test here, so the dereferences below never run on a refusal.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->directory);
    EXPECT_FALSE(read->multiple);
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    EXPECT_EQ(read->filters, (std::vector<FileFilter>{{"", {"jpg"}}, {"All", {}}}));
}

// "message" is required and refuses null. "kind" must be a string or null: "warning" and "error"
// select their kinds, and any other string, including "Error" in another case, or null reads as
// Info. In the third row both title and kind are wrong and title is named.
TEST(DialogOptions, MessagesNeedTheirTextAndReadTheirKind)
{
    struct Case {
        const char* args;
        std::string refused;
        // Defaulted to Info so that refused rows need not name a kind.
        MessageKind kind = MessageKind::Info;
    };
    const Case cases[] = {
        {R"({"title":"T"})", "message: missing"},
        {R"({"message":null})", "message: invalid type: null, expected a string"},
        {R"({"message":"m","title":1,"kind":2})", "title: invalid type: integer `1`, expected a string"},
        {R"({"message":"m","kind":2})", "kind: invalid type: integer `2`, expected a string"},
        {R"({"message":"m","kind":"warning"})", "(read)", MessageKind::Warning},
        {R"({"message":"m","kind":"error"})", "(read)", MessageKind::Error},
        {R"({"message":"m","kind":"Error"})", "(read)", MessageKind::Info},
        {R"({"message":"m","kind":null})", "(read)", MessageKind::Info},
        // Not nested: "options" is an unknown member here.
        {R"({"options":{"message":"m"}})", "message: missing"},
    };
    for (const Case& c : cases) {
        auto read = message_dialog_options_from_value(*json::parse(c.args));
        EXPECT_EQ(refusal(read), c.refused) << c.args;
        // The kind is only compared on rows that read, since a refused result holds no record.
        if (read) {
            EXPECT_EQ(read->kind, c.kind) << c.args;
        }
    }
}

// The listing's text is what a json::Value of the same entries writes: keys in byte order,
// names escaped alike.
TEST(DirEntries, WriteTheSameTextAsAParsedValue)
{
    // The third name mixes a quote, a backslash, a tab, control bytes and non-ASCII bytes, so any
    // escaping difference between the two writers shows up.
    const std::vector<DirEntry> entries = {
        {"a.jpg", false, true, false},
        {"sub", true, false, false},
        {"quote\"back\\slash\ttab\x01\x7f caf\xC3\xA9", false, false, true},
    };
    // The expected text is built by hand from a json::Object per entry, using the same four key
    // names the listing writes.
    json::Array list;
    for (const DirEntry& entry : entries) {
        json::Object item;
        item.emplace("name", entry.name);
        item.emplace("isDirectory", entry.is_directory);
        item.emplace("isFile", entry.is_file);
        item.emplace("isSymlink", entry.is_symlink);
        list.emplace_back(std::move(item));
    }
    // Comparing against the compact writer makes a difference in key order, spacing or escaping
    // fail the test.
    EXPECT_EQ(dir_entries_to_json(entries), json::to_compact(json::Value(std::move(list))));
    // An empty listing is an empty array, not an empty string.
    EXPECT_EQ(dir_entries_to_json({}), "[]");
}

}  // namespace
