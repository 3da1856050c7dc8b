#include "app/dispatcher.h"

#include "support/fake_app.h"
#include "json/reader.h"
#include "records/requests.h"
#include "records/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vellomar::app {
namespace {

// The program's own table, through calls whose arguments fail before any body runs (the bodies
// have their own tests), and select_folder, whose body needs nothing.
class AppTable : public ::testing::Test {
protected:
    std::pair<bool, shell::Answer> call(std::string name, std::string_view args)
    {
        std::promise<shell::Answer> promise;
        auto future = promise.get_future();
        shell::CommandCall c{std::move(name), *json::parse(args),
                             shell::AnswerChannel([&promise](shell::Answer a) { promise.set_value(std::move(a)); })};
        bool taken = m_handler(c);
        if (!taken)
            c.answer.reject(shell::command_not_found(c.name));
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return {taken, future.get()};
    }

    testing::FakeApp m_app;
    shell::Runtime m_runtime{shell::Runtime::Threads{2, 1}};
    shell::InvokeHandler m_handler = invoke_handler(m_runtime, m_app);
};

std::string prefix(std::string_view key, std::string_view command)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

std::string missing(std::string_view key, std::string_view command)
{
    return prefix(key, command) + "command " + std::string(command) + " missing required key " + std::string(key);
}

TEST_F(AppTable, UnknownNamesAndOtherLetterCases)
{
    for (const char* name : {"get_setting", "Get_settings", "GET_GALLERIES", "select-folder"}) {
        auto [taken, answer] = call(name, "{}");
        EXPECT_FALSE(taken);
        EXPECT_EQ(answer.error(), "Command " + std::string(name) + " not found");
    }
    EXPECT_EQ(call("get_setting", "{}").second.error(), "Command get_setting not found");
}

TEST_F(AppTable, ArgumentsAreTakenInTableOrder)
{
    struct Case {
        const char* command;
        const char* args;
        std::string error;
    };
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
        EXPECT_TRUE(taken);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST_F(AppTable, SelectFolderAnswersNullWhateverItIsGiven)
{
    for (const char* args : {"{}", R"({"path":"/tmp","x":[1]})", "null", "[1,2]"})
        EXPECT_EQ(call("select_folder", args).second, "null") << args;
}

}  // namespace
}  // namespace vellomar::app
