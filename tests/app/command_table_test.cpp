/*
 * Tests the application's command table, first through a shell core and then by spawning its rows
 * directly on a run time. The AppTable fixture builds a core over the table and dispatches parsed
 * JSON arguments, getting back whether the call went to the workers and the answer it settled
 * with. Its cases fail while the arguments are read, so no command body runs; select_folder is the
 * exception, since it reads no arguments. The Waiting test looks up rows by exact name and spawns
 * them over a fake app whose thumbnail jobs can be held and then let go.
 */
#include "app/command_table.h"

#include "support/core_call.h"
#include "support/fake_app.h"
#include "support/gallery_fixture.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/requests.h"
#include "records/settings.h"
#include "shell/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace vellomar::app {
namespace {

using namespace std::chrono_literals;

// The program's own table in a core, through calls whose arguments fail before any body runs (the
// bodies have their own tests), and select_folder, whose body needs nothing.
class AppTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The core gets the test context, an empty second argument and the program's table; a
        // failed creation stops the test inside SetUp and prints the error text.
        auto core = shell::Core::create(testing::core_context(), {}, app_command_table());
        ASSERT_TRUE(core) << core.error();
        m_core = std::move(*core);
    }

    // Returns the on_workers flag, which is false for an unknown name, together with the answer
    // taken from the dispatched call.
    std::pair<bool, shell::Answer> call(std::string name, std::string_view args)
    {
        // The parse result is dereferenced without a check, so every args text passed in must be
        // valid JSON.
        auto dispatched = testing::dispatch(*m_core, std::move(name), *json::parse(args));
        return {dispatched.on_workers, dispatched.get()};
    }

    std::unique_ptr<shell::Core> m_core;
};

// Builds the text that every argument error starts with; prefix("id", "get_gallery") gives
// "invalid args `id` for command `get_gallery`: ".
std::string prefix(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

std::string missing(std::string_view key, std::string_view command)
{
    // After the prefix, the missing-key text names the command and the key a second time.
    return prefix(key, command) + "command " + std::string(command) + " missing required key " + std::string(key);
}

TEST_F(AppTable, UnknownNamesAndOtherLetterCases)
{
    // Names match exactly: a singular form, a changed letter case and a hyphen in place of an
    // underscore are all refused before reaching the workers.
    for (const char* name : {"get_setting", "Get_settings", "GET_GALLERIES", "select-folder"}) {
        auto [taken, answer] = call(name, "{}");
        EXPECT_FALSE(taken);
        EXPECT_EQ(answer.error(), "Command " + std::string(name) + " not found");
    }
    // Calling an unknown name a second time gets the same refusal.
    EXPECT_EQ(call("get_setting", "{}").second.error(), "Command get_setting not found");
}

TEST_F(AppTable, ArgumentsAreTakenInTableOrder)
{
    struct Case {
        const char* command;
        const char* args;
        std::string error;
    };
    // Arguments are read in table order, so the first failing one is reported: update_gallery
    // given only "request" still reports "id". Keys are case-sensitive ("ID" is not "id"). For
    // record arguments the expected text is the record reader's own error, obtained by calling the
    // reader on the same value.
    const Case cases[] = {
        {"get_gallery", "{}", missing("id", "get_gallery")},
        {"get_gallery", R"({"id":5})", prefix("id", "get_gallery") + "invalid type: integer `5`, expected a string"},
        {"get_gallery", R"({"id":null})", prefix("id", "get_gallery") + "invalid type: null, expected a string"},
        {"update_gallery", "{}", missing("id", "update_gallery")},
        {"update_gallery", R"({"request":{}})", missing("id", "update_gallery")},
        {"update_gallery", R"({"id":"g"})", missing("request", "update_gallery")},
        {"create_gallery", R"({"name":"x"})", missing("request", "create_gallery")},
        {"save_settings", "{}", missing("settings", "save_settings")},
        {"save_settings", R"({"settings":null})",
         prefix("settings", "save_settings") + records::app_settings_from_json(json::Value()).error()},
        {"create_gallery", R"({"request":{}})",
         prefix("request", "create_gallery")
             + records::create_gallery_request_from_json(json::Value(json::Object{})).error()},
        {"delete_gallery", R"({"galleryId":"g"})", missing("id", "delete_gallery")},
        {"delete_picture", R"({"galleryId":"g"})", missing("fileName", "delete_picture")},
        {"delete_picture", R"({"fileName":"a.jpg"})", missing("galleryId", "delete_picture")},
        {"set_gallery_thumbnail", R"({"galleryId":"g","pictureId":"p"})",
         missing("picturePath", "set_gallery_thumbnail")},
        {"set_gallery_thumbnail", R"({"galleryId":"g","picturePath":"t"})",
         missing("pictureId", "set_gallery_thumbnail")},
        {"mark_gallery_synced", R"({"ID":"g"})", missing("id", "mark_gallery_synced")},
        {"mark_picture_synced", R"({"fileName":"f"})", missing("galleryId", "mark_picture_synced")},
        {"mark_picture_synced", R"({"galleryId":"g","fileName":false})",
         prefix("fileName", "mark_picture_synced") + "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto [taken, answer] = call(c.command, c.args);
        // A known name is taken onto the workers even when its arguments then fail.
        EXPECT_TRUE(taken);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST_F(AppTable, SelectFolderAnswersNullWhateverItIsGiven)
{
    // Objects, null and arrays alike get "null", because select_folder reads no argument.
    for (const char* args : {"{}", R"({"path":"/tmp","x":[1]})", "null", "[1,2]"})
        EXPECT_EQ(call("select_folder", args).second, "null") << args;
}

// Imports wait for their thumbnail jobs and for a gallery's lock without holding a worker: with a
// single worker, the page's other calls are answered while two imports into one gallery are
// under way, and the imports still run one after the other, numbered in the order they came.
TEST(Waiting, OneWorkerAnswersWhileImportsWait)
{
    commands::testing::TempDir temp;
    const auto root = temp.path();
    commands::testing::write_gallery(root, "g");
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((root / ("shot" + std::to_string(i) + ".jpg")).string());
        commands::testing::write_picture(files.back(), {64, 48}, static_cast<std::uint8_t>(40 * i));
    }
    // The table's rows over a handle that can hold the thumbnail jobs, on one worker.
    testing::FakeApp app(root);
    // Each call builds a CommandCall whose channel fulfils a shared promise, so the future stays
    // valid after the lambda returns. A name missing from the table fails the expectation, and its
    // future never gets a value.
    shell::Runtime runtime{shell::Runtime::Threads{1, 1}};
    auto call = [&](std::string name, std::string args) {
        auto promise = std::make_shared<std::promise<shell::Answer>>();
        auto answer = promise->get_future();
        shell::CommandCall c{std::move(name), *json::parse(args),
                             shell::AnswerChannel([promise](shell::Answer a) { promise->set_value(std::move(a)); })};
        const CommandTable& table = app_command_table();
        auto row = std::ranges::find(table, std::string_view(c.name), &CommandRow::name);
        EXPECT_TRUE(row != table.end()) << c.name;
        if (row != table.end())
            shell::spawn_row(runtime, static_cast<commands::AppHandle&>(app), *row, c);
        return answer;
    };
    // Sends {"galleryId":"g","filePaths":[...]} as compact JSON text to upload_pictures.
    auto import = [&](std::vector<std::string> paths) {
        json::Array list;
        for (auto& path : paths)
            list.emplace_back(path);
        json::Object args{{"galleryId", json::Value("g")}, {"filePaths", json::Value(std::move(list))}};
        return call("upload_pictures", json::to_compact(json::Value(std::move(args))));
    };

    // Jobs are held before the first import starts, so its thumbnail job blocks; jobs_held waits
    // up to 10s until one job is held.
    app.hold_jobs();
    auto first = import({files[0], files[1]});
    ASSERT_TRUE(app.jobs_held(1, 10s)) << "the first import's thumbnail job started";
    // The second import targets the same gallery while the first still holds it.
    auto second = import({files[2]});
    // The first import holds the gallery's import lock until its jobs are let go.
    for (int i = 0; i < 2; ++i) {
        // Each get_settings must be answered within 10s on the single worker, which shows that
        // neither waiting import occupies it.
        auto settings = call("get_settings", "{}");
        ASSERT_EQ(settings.wait_for(10s), std::future_status::ready) << "get_settings waited for an import";
        EXPECT_TRUE(settings.get().has_value());
    }
    // After 200ms the second import is still waiting, and the first has not finished either.
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second import waits for the first";
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    app.release_jobs();
    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(60s), std::future_status::ready);
    // Parses the answer as an array of pictures and collects each one's "id" in order.
    auto ids = [](shell::Answer answer) {
        std::vector<std::string> seen;
        EXPECT_TRUE(answer.has_value()) << answer.error();
        if (!answer)
            return seen;
        const json::Value pictures = *json::parse(*answer);
        for (const json::Value& picture : pictures.as_array())
            seen.push_back(picture.find("id")->as_string());
        return seen;
    };
    // Ids g_0 and g_1 for the first import and g_2 for the second show that the pictures are
    // numbered in the order the imports came.
    EXPECT_EQ(ids(first.get()), (std::vector<std::string>{"g_0", "g_1"}));
    EXPECT_EQ(ids(second.get()), std::vector<std::string>{"g_2"});
}

}  // namespace
}  // namespace vellomar::app
