/*
 * Tests get_settings and save_settings against a fake application handle whose store and
 * credential store live in memory. Each command's stdout and stderr are captured to check exactly
 * what it reports. The get_settings tests cover refused stored records, where the access key comes
 * from, and which folders are allowed and in what order. The save_settings tests cover where the
 * key goes, failures of the keyring and of the store, the key size bound, and how a watermark is
 * copied into the data folder. Some copy tests mount a small file system or kill a forked child
 * mid-copy to show the saved copy is never torn.
 */
#include "commands/settings/settings_commands.h"

#include "support/fake_app.h"
#include "support/small_file_system.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/settings.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vellomar::commands {
namespace {

namespace fs = std::filesystem;
using records::AppSettings;
using records::OwnerConfig;
using FakeAppHandle = vellomar::testing::FakeApp;
using namespace tests;

// Only the watermark path varies, so tests can compare whole owner records while changing just
// that field.
OwnerConfig owner_with_watermark(std::string watermark)
{
    return {"Ada Brannock",    "Brannock Studio", "1 Quay Street",
            "ada@example.com", "/logos/logo.png", std::move(watermark)};
}

struct Output {
    std::string out;
    std::string err;
};

// Captures stdout and stderr around `run` and returns both texts. Capture begins before the
// command runs, so anything it prints lands in Output rather than on the console.
template <typename F>
Output capture(F&& run)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run();
    Output output;
    output.out = ::testing::internal::GetCapturedStdout();
    output.err = ::testing::internal::GetCapturedStderr();
    return output;
}

class SettingsCommands : public TemporaryHome {
protected:
    SettingsCommands() : TemporaryHome("vellomar-settings-") {}

    void SetUp() override
    {
        TemporaryHome::SetUp();
        // The fake answers this folder as the application data folder, so the commands resolve the
        // same folder the tests inspect.
        app.data_dir = data_dir;
    }

    // Puts the parsed record straight into the in-memory store without saving, as if an earlier
    // run had left it there. save_count does not change.
    void store_settings(std::string_view text) { app.store->set("settings", parse(text)); }

    std::optional<json::Value> saved_settings() const
    {
        // Reads what the last successful save wrote, not the in-memory value, so a test sees only
        // what would have reached the file.
        auto it = app.store->saved.find("settings");
        if (it == app.store->saved.end())
            return std::nullopt;
        return it->second;
    }

    FakeAppHandle app;
};

// --- get_settings -------------------------------------------------------------------------

TEST_F(SettingsCommands, FirstStartAnswersAllNullAndOpensOnlyTheDataFolder)
{
    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = get_settings(app); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(records::app_settings_to_json(*answer), all_null_answer);
    // Exactly one store, the settings file, is opened on a first start.
    EXPECT_EQ(app.opened, std::vector<std::string>{".vellomar.dat"});
    EXPECT_EQ(app.allowed, std::vector<std::string>{data_dir.native()});
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(fs::exists(data_dir)) << "get_settings creates no folder";
    // Reading creates nothing: no save happens and no settings key appears in memory.
    EXPECT_EQ(app.store->save_count, 0);
    EXPECT_FALSE(app.store->get("settings"));
}

TEST_F(SettingsCommands, StoredValueTheReaderRefusesAnswersAllNull)
{
    // Each value is refused as a whole by the reader: a non-object, a null, a field of the wrong
    // type, or an owner missing fields.
    const char* cases[] = {
        R"([1, 2])",
        R"("settings")",
        R"(null)",
        R"({"apiKey": 5, "localRootFolder": "/srv/galleries"})",
        // The owner lacks email and logoPath: the whole record is refused, its root folder too.
        R"({"localRootFolder": "/srv/galleries",
            "owner": {"name": "a", "companyName": "b", "address": "c", "watermarkPath": ""}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Cleared each round so that every case shows its own allowed folders.
        app.allowed.clear();
        store_settings(text);
        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = get_settings(app); });
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, AppSettings{});
        // Even when the record is refused, the data folder is still allowed.
        EXPECT_EQ(app.allowed, std::vector<std::string>{data_dir.native()});
        EXPECT_EQ(output.out + output.err, "") << "the reading error is reported nowhere";
    }
}

// The stored record carries an unknown "theme" field and a null apiKey; the answer drops the
// unknown field.
TEST_F(SettingsCommands, StoredRecordIsAnsweredAndItsRootFolderOpenedWithAReport)
{
    // The folder text is reported exactly as stored, not normalised.
    store_settings(R"({"apiKey": null, "dataFolder": "D:/data", "localRootFolder": "C:/Studio//Galleries/",
        "serverEndpoint": "https://shop.example", "theme": {"dark": true},
        "owner": {"address": "1 Quay Street", "companyName": "Brannock Studio", "email": "ada@example.com",
                  "logoPath": "/logos/logo.png", "name": "Ada Brannock", "watermarkPath": "/w.png"}})");

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = get_settings(app); });

    ASSERT_TRUE(answer) << answer.error();
    AppSettings expected;
    expected.owner = owner_with_watermark("/w.png");
    expected.data_folder = "D:/data";
    expected.local_root_folder = "C:/Studio//Galleries/";
    expected.server_endpoint = "https://shop.example";
    EXPECT_EQ(*answer, expected);
    // The root folder is allowed before the data folder, and its text is passed on unchanged,
    // doubled separator and trailing slash included.
    EXPECT_EQ(app.allowed, (std::vector<std::string>{"C:/Studio//Galleries/", data_dir.native()}));
    EXPECT_EQ(output.out, "Successfully granted filesystem access to: C:/Studio//Galleries/\n");
    EXPECT_EQ(output.err, "");
}

TEST_F(SettingsCommands, AccessKeyComesFromTheCredentialStoreBeforeTheFile)
{
    // The rows show the keyring entry winning over the file. When the keyring cannot be read, the
    // file's key is used, or no key if the file has none. An empty entry still counts as a key and
    // is answered as the empty text.
    struct Case {
        const char* stored;
        std::optional<std::string> entry;
        std::optional<std::string> read_error;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"apiKey": "key-in-file"})", std::nullopt, std::nullopt, "key-in-file"},
        {R"({"apiKey": "key-in-file"})", "key-in-keyring", std::nullopt, "key-in-keyring"},
        {R"({})", "key-in-keyring", std::nullopt, "key-in-keyring"},
        {R"({"apiKey": "key-in-file"})", "key-in-keyring", "no secret service", "key-in-file"},
        {R"({})", std::nullopt, "no secret service", std::nullopt},
        {R"({})", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " entry " + c.entry.value_or("<none>"));
        store_settings(c.stored);
        // Both are set each round, so a row's nullopt clears what the row before it left.
        app.keys.entry = c.entry;
        app.keys.read_error = c.read_error;
        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = get_settings(app); });
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->api_key, c.expected);
        EXPECT_EQ(output.out + output.err, "");
    }
}

TEST_F(SettingsCommands, RootFolderThatCannotBeOpenedIsAWarningNotAFailure)
{
    store_settings(R"({"localRootFolder": "/srv/galleries"})");
    // Allowing this exact path fails with the given text, as an unsupported folder would.
    app.refused["/srv/galleries"] = "path is outside the allowed scope";

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = get_settings(app); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->local_root_folder, "/srv/galleries");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err,
              "Warning: Could not grant filesystem access to /srv/galleries: path is outside the allowed scope\n");
    // The refused root folder is left out of allowed, while the data folder after it is still
    // allowed.
    EXPECT_EQ(app.allowed, std::vector<std::string>{data_dir.native()});
}

TEST_F(SettingsCommands, WithoutTheMainWindowOrADataFolderNothingIsOpenedOrReported)
{
    store_settings(R"({"localRootFolder": ""})");
    // Without a window the handle neither allows nor refuses anything, so no report is printed
    // either.
    app.has_window = false;
    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = get_settings(app); });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->local_root_folder, "") << "an empty root folder text is kept";
    EXPECT_TRUE(app.allowed.empty());
    EXPECT_EQ(output.out + output.err, "");

    // An empty root folder text still counts as present; a data folder that does not resolve is skipped.
    app.has_window = true;
    // With the data folder unresolved, only the root folder remains to allow.
    app.data_dir.reset();
    output = capture([&] { answer = get_settings(app); });
    ASSERT_TRUE(answer) << answer.error();
    // The empty root text is passed to allow_folder as it is, and the report line ends right after
    // the colon.
    EXPECT_EQ(app.allowed, std::vector<std::string>{""});
    EXPECT_EQ(output.out, "Successfully granted filesystem access to: \n");
}

// Opening the store is the first step of both commands: when it fails, no folder is allowed, the
// data folder is not created, and the keyring entry is neither read into an answer nor removed.
TEST_F(SettingsCommands, StoreThatCannotBeOpenedFailsBothCommandsBeforeAnythingElse)
{
    app.open_error = "permission denied";
    app.keys.entry = "kept";
    AppSettings settings;
    settings.local_root_folder = "/srv/galleries";

    auto got = get_settings(app);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Failed to access store: permission denied");

    auto saved = save_settings(app, settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to access store: permission denied");

    EXPECT_TRUE(app.allowed.empty());
    EXPECT_FALSE(fs::exists(data_dir));
    EXPECT_EQ(app.keys.entry, "kept");
}

// --- save_settings ------------------------------------------------------------------------

TEST_F(SettingsCommands, SavingAnEmptyRecordStoresFiveNullsAndRemovesTheKey)
{
    // A key already in the keyring must be removed when the saved record has none.
    app.keys.entry = "old key";
    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = save_settings(app, AppSettings{}); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(records::app_settings_to_json(*answer), all_null_answer);
    EXPECT_EQ(app.keys.entry, std::nullopt);
    // All five top-level fields are written, each as null, rather than left out.
    EXPECT_EQ(saved_settings(),
              parse(R"({"apiKey":null,"dataFolder":null,"localRootFolder":null,"owner":null,"serverEndpoint":null})"));
    EXPECT_EQ(app.store->save_count, 1);
    // Unlike get_settings, save_settings creates the data folder before allowing it.
    EXPECT_TRUE(fs::is_directory(data_dir)) << "save_settings creates the data folder";
    EXPECT_EQ(app.allowed, std::vector<std::string>{data_dir.native()});
    EXPECT_EQ(output.out + output.err, "");
}

TEST_F(SettingsCommands, AccessKeyGoesToTheCredentialStoreAndNeverIntoTheFileOrTheConsole)
{
    AppSettings settings;
    // The key must end up only in the keyring: the stored apiKey is null and nothing printed
    // contains it.
    settings.api_key = "sk-live-7f3a9";
    settings.owner = owner_with_watermark("");
    settings.local_root_folder = "/srv/galleries";
    settings.server_endpoint = "https://shop.example";

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = save_settings(app, settings); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, settings);
    EXPECT_EQ(app.keys.entry, "sk-live-7f3a9");
    auto stored = saved_settings();
    ASSERT_TRUE(stored);
    // The compact form lists the keys in alphabetical order, with apiKey null although a key was
    // given.
    EXPECT_EQ(
        json::to_compact(*stored),
        R"({"apiKey":null,"dataFolder":null,"localRootFolder":"/srv/galleries","owner":{"address":"1 Quay Street",)"
        R"("companyName":"Brannock Studio","email":"ada@example.com","logoPath":"/logos/logo.png",)"
        R"("name":"Ada Brannock","watermarkPath":""},"serverEndpoint":"https://shop.example"})");
    EXPECT_EQ(output.out, "Successfully granted filesystem access to: /srv/galleries\n");
    EXPECT_EQ(output.err, "");

    // The next start answers the key again, from the credential store.
    output = capture([&] { answer = get_settings(app); });
    ASSERT_TRUE(answer) << answer.error();
    // The key comes back from the keyring even though the file holds null.
    EXPECT_EQ(*answer, settings);
    EXPECT_EQ(output.out.find("sk-live"), std::string::npos);
}

// A key found only in the file is answered, and saving that answer writes it to the keyring and
// nulls it in the file.
TEST_F(SettingsCommands, KeyLeftInTheFileMovesToTheCredentialStoreAtTheNextSave)
{
    store_settings(R"({"apiKey": "legacy-key", "serverEndpoint": "https://shop.example"})");
    auto answer = get_settings(app);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->api_key, "legacy-key");

    auto saved = save_settings(app, *answer);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->api_key, "legacy-key");
    EXPECT_EQ(app.keys.entry, "legacy-key");
    auto stored = saved_settings();
    ASSERT_TRUE(stored);
    ASSERT_NE(stored->find("apiKey"), nullptr);
    // apiKey stays in the stored object as an explicit null rather than being dropped.
    EXPECT_TRUE(stored->find("apiKey")->is_null());
}

TEST_F(SettingsCommands, CredentialStoreFailureStoresNothing)
{
    store_settings(R"({"serverEndpoint": "https://old.example"})");
    // Both replace and remove fail with this text.
    app.keys.write_error = "the keyring is locked";
    AppSettings settings;
    settings.api_key = "sk-new";
    settings.server_endpoint = "https://new.example";

    auto answer = save_settings(app, settings);

    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to save settings: the keyring is locked");
    EXPECT_EQ(answer.error().find("sk-new"), std::string::npos);
    // The keyring is written before the store: after its failure the in-memory record is still the
    // old one and nothing is saved.
    EXPECT_EQ(app.store->save_count, 0);
    // The failure text must not contain the key itself.
    EXPECT_EQ(app.store->get("settings"), parse(R"({"serverEndpoint": "https://old.example"})"));

    // Without a key the entry is removed instead, and a failure there is the same failure.
    settings.api_key.reset();
    // With no key, removal of the entry is attempted instead and fails the same way.
    answer = save_settings(app, settings);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to save settings: the keyring is locked");
    EXPECT_EQ(app.store->save_count, 0);
}

TEST_F(SettingsCommands, AccessKeyAboveTheBoundIsRefusedBeforeAnythingIsDone)
{
    app.keys.entry = "sk-old";
    const fs::path chosen = chosen_file("Logo.PNG");
    write_file(chosen, "picture");
    // Cases run in order. The key of exactly max_api_key_size bytes is taken. One byte more, or 64
    // MiB, is refused with a message naming 65536 bytes.
    struct Case {
        std::size_t size;
        bool taken;
    } cases[] = {{max_api_key_size, true}, {max_api_key_size + 1, false}, {std::size_t(64) << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Removed each round so that a refused save can be seen creating no data folder.
        fs::remove_all(data_dir);
        app.allowed.clear();
        // The saves so far, so each case checks only its own.
        const int saves = app.store->save_count;
        AppSettings settings;
        settings.api_key = std::string(c.size, 'k');
        settings.local_root_folder = "/srv/galleries";
        settings.owner = owner_with_watermark(chosen.native());

        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = save_settings(app, settings); });

        if (c.taken) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(app.keys.entry, settings.api_key);
            EXPECT_EQ(app.store->save_count, saves + 1);
            continue;
        }
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Failed to save settings: the access key is longer than 65536 bytes");
        // After a refusal the entry still holds the key the first, taken case stored, whose size
        // is max_api_key_size.
        EXPECT_EQ(app.keys.entry.value_or("").size(), max_api_key_size);
        EXPECT_EQ(app.store->save_count, saves);
        // The size check comes before everything else: no folder is allowed or created, no
        // watermark is copied, nothing is printed and nothing is saved.
        EXPECT_TRUE(app.allowed.empty());
        EXPECT_FALSE(fs::exists(data_dir));
        EXPECT_EQ(output.out + output.err, "");
    }
}

TEST_F(SettingsCommands, StoreSaveFailureKeepsTheNewValueInMemory)
{
    // Every store save fails with this text, while set still updates memory.
    app.store->save_error = "No space left on device";
    AppSettings settings;
    settings.server_endpoint = "https://new.example";

    auto answer = save_settings(app, settings);

    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to save settings: No space left on device");
    // Later commands of the run read the new value, and the exit write tries again.
    auto read = get_settings(app);
    ASSERT_TRUE(read) << read.error();
    // The value set before the failed save is what get_settings reads back.
    EXPECT_EQ(read->server_endpoint, "https://new.example");
}

// --- watermark import ---------------------------------------------------------------------

TEST_F(SettingsCommands, WatermarkIsCopiedUnderTheNameOfItsExtension)
{
    // The copy is named "watermark." followed by the text after the last dot of the chosen name. A
    // name with no dot, or with only a leading dot, gets "png". So does an extension that is not
    // valid UTF-8. Non-ASCII extensions are kept as they are.
    struct Case {
        std::string file_name;
        std::string copy_name;
    } cases[] = {
        {"Logo.PNG", "watermark.PNG"},
        {"studio.logo.jpeg", "watermark.jpeg"},
        {"mark", "watermark.png"},
        {".hidden", "watermark.png"},
        // The text after the last dot, even when it is empty.
        {"trailing.", "watermark."},
        {"..webp", "watermark.webp"},
        {"signé.wébp", "watermark.wébp"},
        {"broken.\xff\xfe", "watermark.png"},
    };
    // Each round overwrites data_dir's copy under a possibly new name; earlier copies are not
    // removed between rounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        const fs::path chosen = chosen_file(c.file_name);
        write_file(chosen, "picture bytes of " + c.file_name);
        AppSettings settings;
        settings.owner = owner_with_watermark(chosen.native());

        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = save_settings(app, settings); });

        ASSERT_TRUE(answer) << answer.error();
        // The copy's path is the data folder joined with the expected name, for example
        // data_dir/watermark.PNG for Logo.PNG.
        const fs::path copy = data_dir / c.copy_name;
        EXPECT_EQ(read_file(copy), "picture bytes of " + c.file_name);
        // A successful copy is reported on stdout with the copy's full path.
        EXPECT_EQ(output.out, "Copied watermark to " + copy.native() + "\n");
        EXPECT_EQ(output.err, "");
        ASSERT_TRUE(answer->owner);
        EXPECT_EQ(answer->owner->watermark_path, copy.native());
        auto stored = saved_settings();
        ASSERT_TRUE(stored);
        // The stored record names the copy, not the chosen file, so later runs read the copy.
        EXPECT_EQ(*stored->find("owner")->find("watermarkPath"), json::Value(copy.native()));
        // Everything but the watermark path is stored as given.
        EXPECT_EQ(*stored->find("owner")->find("logoPath"), json::Value("/logos/logo.png"));
    }
}

// Saving the answer of an earlier save, whose watermark is already the copy, must not copy the
// file onto itself.
TEST_F(SettingsCommands, SavingTheAnswerAgainCopiesNothing)
{
    const fs::path chosen = chosen_file("Logo.PNG");
    write_file(chosen, "first");
    AppSettings settings;
    settings.owner = owner_with_watermark(chosen.native());
    std::expected<AppSettings, std::string> first;
    capture([&] { first = save_settings(app, settings); });
    ASSERT_TRUE(first) << first.error();
    const fs::path copy = data_dir / "watermark.PNG";
    // The first save copied Logo.PNG to watermark.PNG, keeping the extension's case.
    ASSERT_EQ(first->owner->watermark_path, copy.native());

    // The same path, also spelled with a doubled separator or an inner ".".
    for (std::string spelled :
         {copy.native(), (data_dir / "." / "watermark.PNG").native(), data_dir.native() + "//watermark.PNG"}) {
        // Each spelling names the same file, so none of them triggers a copy. The path is answered
        // exactly as spelled and nothing is printed.
        SCOPED_TRACE(spelled);
        AppSettings again = *first;
        again.owner->watermark_path = spelled;
        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = save_settings(app, again); });
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->owner->watermark_path, spelled);
        EXPECT_EQ(output.out + output.err, "");
        // The copy still holds the first content, so it was neither rewritten nor truncated.
        EXPECT_EQ(read_file(copy), "first");
    }
}

TEST_F(SettingsCommands, WatermarkThatIsNotImportedKeepsItsPath)
{
    // This makes a folder named folder.png by writing a file inside it.
    write_file(chosen_file("folder.png") / "inside", "x");
    // A named pipe: opening it to read would block until a writer appears.
    ASSERT_EQ(::mkfifo(chosen_file("pipe.png").c_str(), 0600), 0);
    // An empty or missing path is skipped silently. A path that exists but is not a regular file
    // is reported on stderr. Either way the save succeeds with the path unchanged.
    struct Case {
        std::string watermark;
        std::string err;
    } cases[] = {
        {"", ""},
        {chosen_file("missing.png").native(), ""},
        {(chosen_file("missing-folder") / "logo.png").native(), ""},
        // These can be queried but not copied; a pipe would block the copy, a device never end it.
        {chosen_file("folder.png").native(), "Failed to copy watermark: not a regular file\n"},
        {chosen_file("pipe.png").native(), "Failed to copy watermark: not a regular file\n"},
        {"/dev/zero", "Failed to copy watermark: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watermark);
        fs::remove_all(data_dir);
        AppSettings settings;
        settings.owner = owner_with_watermark(c.watermark);

        std::expected<AppSettings, std::string> answer;
        auto output = capture([&] { answer = save_settings(app, settings); });

        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, settings);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, c.err);
        // The data folder is created but left empty: no copy and no temporary file.
        EXPECT_TRUE(fs::is_empty(data_dir));
        auto stored = saved_settings();
        ASSERT_TRUE(stored);
        // The stored path is the one given, not a copy.
        EXPECT_EQ(*stored->find("owner")->find("watermarkPath"), json::Value(c.watermark));
    }
}

TEST_F(SettingsCommands, WithoutADataFolderTheWatermarkIsNotImported)
{
    const fs::path chosen = chosen_file("Logo.PNG");
    write_file(chosen, "picture");
    // The data folder cannot be resolved, so there is no place to copy to.
    app.data_dir.reset();
    AppSettings settings;
    settings.owner = owner_with_watermark(chosen.native());

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = save_settings(app, settings); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->owner->watermark_path, chosen.native());
    EXPECT_EQ(output.out + output.err, "");
    // No folder can be allowed: the record has no root folder and there is no data folder.
    EXPECT_TRUE(app.allowed.empty());
    EXPECT_EQ(app.store->save_count, 1);
}

TEST_F(SettingsCommands, ImportNeverDestroysTheCopyItWouldReplace)
{
    // The chosen file is the existing copy under another name: copying it onto itself would
    // truncate it, so the import fails instead and the copy keeps its content.
    write_file(data_dir / "watermark.png", "the copy");
    // A symbolic link to the existing copy, so the chosen file and the copy's target are the same
    // file under different names.
    const fs::path alias = chosen_file("alias.png");
    fs::create_directories(alias.parent_path());
    fs::create_symlink(data_dir / "watermark.png", alias);
    AppSettings settings;
    settings.owner = owner_with_watermark(alias.native());

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = save_settings(app, settings); });

    // The failed copy only prints an error. The save itself succeeds and keeps the alias path.
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(read_file(data_dir / "watermark.png"), "the copy");
    EXPECT_EQ(answer->owner->watermark_path, alias.native());
    EXPECT_TRUE(output.err.starts_with("Failed to copy watermark: ")) << output.err;
}

// The copy that the stored settings name is always a whole picture: the old one until the new
// one is complete. Each case replaces a saved copy with a larger picture that never arrives whole.
class WatermarkReplacement : public SettingsCommands {
protected:
    // The new picture is 1 MiB, large enough to overflow the small file system and the file-size
    // limit used below.
    void SetUp() override
    {
        SettingsCommands::SetUp();
        write_file(chosen_file("old.png"), "the old picture");
        // Written as 1 << 20 bytes of 'n', so a torn copy is easy to tell from the old content by
        // its size.
        write_file(chosen_file("new.png"), std::string(1 << 20, 'n'));
    }

    // Settings whose owner's watermark is the named chosen file.
    AppSettings saved_with(const char* name)
    {
        AppSettings settings;
        settings.owner = owner_with_watermark(chosen_file(name).native());
        return settings;
    }

    // An ASSERT failing here returns only from this helper; the calling test goes on.
    void save_old()
    {
        std::expected<AppSettings, std::string> saved;
        capture([&] { saved = save_settings(app, saved_with("old.png")); });
        ASSERT_TRUE(saved) << saved.error();
        // The first save copies old.png to watermark.png in the data folder.
        ASSERT_EQ(saved->owner->watermark_path, (data_dir / "watermark.png").native());
    }

    // Compared without printing: a torn copy is a megabyte long.
    void expect_old_content()
    {
        const std::string copy = read_file(data_dir / "watermark.png");
        // Comparing with == instead of EXPECT_EQ keeps a megabyte of bytes out of the failure
        // message; only the size is printed.
        EXPECT_TRUE(copy == "the old picture") << "the copy holds " << copy.size() << " bytes";
    }

    // The data folder holds the old copy alone, whole.
    void expect_old_copy()
    {
        expect_old_content();
        std::vector<std::string> names;
        // directory_iterator gives no order, but exactly one name is expected, so the comparison
        // does not depend on it.
        for (const auto& entry : fs::directory_iterator(data_dir))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"watermark.png"});
    }
};

TEST_F(WatermarkReplacement, AFullDiskKeepsTheOldCopy)
{
    // A 256 KiB tmpfs over the data folder holds the short old picture but not the 1 MiB new one.
    vellomar::testing::SmallFileSystem file_system(data_dir, "size=256k");
    // The test is skipped rather than failed where mounting is not permitted.
    if (file_system.refusal())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << *file_system.refusal();
    // The old copy is saved after mounting, so it lives on the small file system.
    save_old();

    std::expected<AppSettings, std::string> answer;
    auto output = capture([&] { answer = save_settings(app, saved_with("new.png")); });

    // The full disk is reported on stderr, and the save still succeeds.
    EXPECT_EQ(output.err, "Failed to copy watermark: No space left on device\n");
    ASSERT_TRUE(answer) << answer.error();
    // The answer keeps the chosen path because the copy did not succeed.
    EXPECT_EQ(answer->owner->watermark_path, chosen_file("new.png").native());
    expect_old_copy();
}

// A process killed in the middle of the copy: the file-size limit ends it with SIGXFSZ at the
// very write that crosses it.
TEST_F(WatermarkReplacement, AKillDuringTheCopyKeepsTheOldCopy)
{
    // The old copy is saved in the parent, before the fork, so the child starts from it.
    save_old();

    // The child runs save_settings under a file-size limit, and the parent checks the file it
    // leaves behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // With core dumps off, the killing signal leaves no core file behind.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // 64 << 10 is 65536 bytes, far below the 1 MiB new picture, so some write of the copy
        // crosses the limit.
        limit.rlim_cur = 64 << 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The default action of SIGXFSZ ends the process. If the signal were ignored, the write
        // would fail with EFBIG and the save would go on.
        std::signal(SIGXFSZ, SIG_DFL);
        (void)save_settings(app, saved_with("new.png"));
        // _Exit skips destructors and gtest teardown in the child. Reaching it means no kill
        // happened, which fails the parent's check on status.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only a child killed by SIGXFSZ shows that the copy was cut off partway through.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the copy was not cut short: " << status;

    // The copy that the stored settings name still holds the old picture.
    expect_old_content();
    // The temporary file the kill left behind is no picture of the settings.
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        const std::string name = entry.path().filename().string();
        // Anything other than the copy must carry the temporary-name prefix, so a torn file is
        // never mistaken for the watermark.
        EXPECT_TRUE(name == "watermark.png" || name.starts_with(".vellomar-")) << name;
    }
}

// A data folder path containing bytes that are not valid UTF-8 is still used to write the copy.
// The answered path carries replacement characters in their place.
TEST_F(SettingsCommands, CopyPathThatIsNotUnicodeIsAnsweredWithReplacementCharacters)
{
    // The path is assigned to both the fixture and the fake, so the copy and the checks use the
    // same folder.
    data_dir = data_dir.parent_path() / "da\xfft\xe2\x82" / "com.brannock.vellomar";
    app.data_dir = data_dir;
    const fs::path chosen = chosen_file("Logo.png");
    write_file(chosen, "picture");
    AppSettings settings;
    settings.owner = owner_with_watermark(chosen.native());

    std::expected<AppSettings, std::string> answer;
    capture([&] { answer = save_settings(app, settings); });

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(read_file(data_dir / "watermark.png"), "picture");
    // The expected answer replaces each invalid byte sequence in the folder name with the Unicode
    // replacement character. The rest of the path is unchanged.
    const std::string expected = (data_dir.parent_path().parent_path() / "da\xEF\xBF\xBDt\xEF\xBF\xBD"
                                  / "com.brannock.vellomar" / "watermark.png")
                                     .native();
    // The file is read back through the raw path, while the answer carries the replaced one; the
    // two differ as texts.
    EXPECT_EQ(answer->owner->watermark_path, expected);
    // The stored value must be writable as JSON text, so it has to be valid UTF-8.
    EXPECT_TRUE(json::parse(json::to_compact(*saved_settings())));
}

}  // namespace
}  // namespace vellomar::commands
