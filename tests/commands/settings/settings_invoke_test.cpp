// The settings commands through the command harness, with the real file store and a real
// Secret Service (started around this binary by tests/support/with_keyring.sh).

#include "json/reader.h"
#include "json/writer.h"
#include "settings_fixture.h"
#include "support/harness_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace json = vellomar::json;
using namespace std::chrono_literals;
using namespace vellomar::commands::tests;

// Splits on '\n' and drops each terminator. A trailing newline adds no empty last line because the
// loop stops once start passes the end. For example, "a\n\nb\n" gives {"a", "", "b"}, and empty
// text gives no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // When no newline was found, end equals text.size(), so start becomes size + 1 and the
        // loop ends.
        start = end + 1;
    }
    return lines;
}

// What one harness run left behind. exit_code stays -1 when no process was started, and out and
// err hold the whole text of the two output files.
struct Result {
    int exit_code = -1;
    std::string out;
    std::string err;

    // The harness prints the answer last; anything before it is the command's own lines.
    std::string answer() const
    {
        // With out "Copied watermark to X\n{...}\n" there are two lines and the answer is the
        // JSON. With empty output it is an empty string.
        auto lines = lines_of(out);
        return lines.empty() ? std::string() : lines.back();
    }
    // Every line but the last, so a run that printed only its answer gives an empty vector.
    std::vector<std::string> printed() const
    {
        auto lines = lines_of(out);
        if (!lines.empty())
            lines.pop_back();
        return lines;
    }
};

// Each test gets its own temporary home. SetUp then clears the keyring entry and the data folder,
// so every test begins with no store file and no key.
class SettingsInvoke : public TemporaryHome {
protected:
    SettingsInvoke() : TemporaryHome("vellomar-invoke-") {}

    void SetUp() override
    {
        // If the base set-up fails fatally, the keyring save below is skipped.
        TemporaryHome::SetUp();
        if (HasFatalFailure())
            return;
        store_file = data_dir / ".vellomar.dat";
        // Tests may share one keyring session: start without an entry, from an empty folder.
        ASSERT_EQ(save("{}").exit_code, 0);
        fs::remove_all(data_dir);
    }

    // Starts the harness with this test's data folder; its output goes to files of the test.
    pid_t start(const std::vector<std::string>& args)
    {
        // The harness binary named by VELLOMAR_INVOKE comes first, followed by the command and its
        // JSON argument.
        std::vector<std::string> argv{VELLOMAR_INVOKE};
        argv.insert(argv.end(), args.begin(), args.end());
        // Only XDG_DATA_HOME is set, to root/share, so the application's data folder is data_dir.
        // A negative pid means the start failed, and finish handles that case.
        return vellomar::testing::start_harness(argv, {{"XDG_DATA_HOME", (root() / "share").native()}}, out_file(),
                                                err_file());
    }

    // A negative pid returns exit_code -1 with empty text, so callers' exit-code assertions fail
    // instead of waiting. Otherwise finish_harness waits up to limit, and its result is taken as
    // the exit code before both files are read.
    Result finish(pid_t pid, std::chrono::milliseconds limit = 30s)
    {
        Result run;
        if (pid < 0)
            return run;
        run.exit_code = vellomar::testing::finish_harness(pid, limit);
        run.out = read_file(out_file());
        run.err = read_file(err_file());
        return run;
    }

    // With the default empty args, argv holds only the command name.
    Result invoke(const std::string& command, const std::string& args = "")
    {
        std::vector<std::string> argv{command};
        if (!args.empty())
            argv.push_back(args);
        return finish(start(argv));
    }

    // Wraps the text unchecked as {"settings":...}. For example, save("{}") sends {"settings":{}},
    // so callers must pass valid JSON.
    Result save(const std::string& settings) { return invoke("save_settings", R"({"settings":)" + settings + "}"); }

    fs::path store_file;

private:
    // These files lie under root, not under data_dir, so removing the data folder leaves them in
    // place.
    fs::path out_file() const { return root() / "stdout"; }
    fs::path err_file() const { return root() / "stderr"; }
};

// json::quote keeps any path valid inside the JSON text. owner_json("") gives an empty
// watermarkPath string.
std::string owner_json(std::string_view watermark)
{
    return R"({"name":"Ada Brannock","companyName":"Brannock Studio","address":"1 Quay Street",)"
           R"("email":"ada@example.com","logoPath":"/logos/logo.png","watermarkPath":)"
           + json::quote(watermark) + "}";
}

TEST_F(SettingsInvoke, FirstStartAnswersAllNullAndWritesNoFile)
{
    auto run = invoke("get_settings");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, std::string(all_null_answer) + "\n");
    EXPECT_EQ(run.err, "");
    // The store was only read: nothing to write at exit.
    EXPECT_FALSE(fs::exists(store_file));
}

TEST_F(SettingsInvoke, ReadingNeverRewritesTheStoreFile)
{
    // Compact, with a member of its own: a rewrite would lay it out anew.
    const std::string content = R"({"window":{"width":1200},"settings":{"localRootFolder":"/srv/galleries"}})";
    write_file(store_file, content);
    // Compares the file byte for byte after each read command. A pretty-printed rewrite would fail
    // this even if it held the same data.
    for (const char* command : {"get_settings", "get_galleries"}) {
        SCOPED_TRACE(command);
        invoke(command);
        EXPECT_EQ(read_file(store_file), content);
    }
}

TEST_F(SettingsInvoke, SavedSettingsAreLaidOutSortedAndTheKeyComesBackFromTheKeyring)
{
    const std::string secret = "sk-e2e-5b1d0c";
    auto run =
        save(R"({"apiKey":")" + secret + R"(","owner":)" + owner_json("")
             + R"(,"dataFolder":null,"localRootFolder":"/srv/galleries","serverEndpoint":"https://shop.example"})");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The answer keeps the order apiKey, owner, dataFolder, localRootFolder, serverEndpoint.
    EXPECT_EQ(
        run.answer(),
        R"({"apiKey":")" + secret + R"(","owner":)" + owner_json("")
            + R"(,"dataFolder":null,"localRootFolder":"/srv/galleries","serverEndpoint":"https://shop.example"})");
    EXPECT_TRUE(run.printed().empty()) << "no window, so no folder is opened or reported";
    EXPECT_EQ(run.err, "");

    // The file instead sorts keys alphabetically, indents by two spaces and stores apiKey as null.
    EXPECT_EQ(read_file(store_file), R"({
  "settings": {
    "apiKey": null,
    "dataFolder": null,
    "localRootFolder": "/srv/galleries",
    "owner": {
      "address": "1 Quay Street",
      "companyName": "Brannock Studio",
      "email": "ada@example.com",
      "logoPath": "/logos/logo.png",
      "name": "Ada Brannock",
      "watermarkPath": ""
    },
    "serverEndpoint": "https://shop.example"
  }
})");

    // A new run: the file holds null, so the key can only come from the credential store.
    run = invoke("get_settings");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(parse(run.answer()).find("apiKey")->as_string(), secret);
    // The key must come back in the answer but must never appear on stderr.
    EXPECT_EQ(run.err.find(secret), std::string::npos);

    // Saving without a key removes it from the credential store.
    run = save(R"({"localRootFolder":"/srv/galleries"})");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = invoke("get_settings");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The save sent only localRootFolder, so the whole settings object was replaced. Owner and
    // serverEndpoint come back null along with the removed key.
    EXPECT_EQ(
        run.answer(),
        R"({"apiKey":null,"owner":null,"dataFolder":null,"localRootFolder":"/srv/galleries","serverEndpoint":null})");
}

TEST_F(SettingsInvoke, KeyLeftInTheFileIsAnsweredAndMovesToTheKeyringAtTheNextSave)
{
    write_file(store_file, R"({"settings":{"apiKey":"legacy-key","serverEndpoint":"https://shop.example"}})");
    auto run = invoke("get_settings");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string answer = run.answer();
    EXPECT_EQ(parse(answer).find("apiKey")->as_string(), "legacy-key");

    // Saves the answer unchanged. Afterwards the file no longer holds the key, yet the next read
    // gives the same answer, so the key now comes from the keyring.
    run = save(answer);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(store_file).find("legacy-key"), std::string::npos);
    run = invoke("get_settings");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.answer(), answer);
}

TEST_F(SettingsInvoke, UnreadableStoreFilesAnswerAllNullAndLoseNoOtherMemberAtTheNextSave)
{
    // Five cases. Three are kept: text that is not JSON, a leading byte-order mark, and an array
    // at the top level. In the other two the file parses but its settings are unusable: settings
    // is a number, or owner lacks the email member. There another member must survive the save.
    struct Case {
        std::string content;
        // A member of the file besides "settings" that must survive, or none.
        const char* other;
        // The file could not be read at all: it is kept beside itself before it is replaced.
        bool kept;
    } cases[] = {
        {"{ not json", nullptr, true},
        {"\xEF\xBB\xBF"
         R"({"settings":{"localRootFolder":"/srv/galleries","serverEndpoint":"https://shop.example"}})",
         nullptr, true},
        {R"([{"settings": {}}])", nullptr, true},
        {R"({"settings": 5, "window": {"width": 1200}})", R"({"width": 1200})", false},
        {R"({"settings": {"localRootFolder": "/srv/galleries", "owner": {"name": "Ada", "companyName": "",
            "address": "", "logoPath": "", "watermarkPath": ""}}, "recent": ["a", "b"]})",
         R"(["a", "b"])", false},
    };
    // A first kept copy gets this name, and a read alone must never create it.
    const fs::path kept_file = data_dir / ".vellomar.dat.unreadable";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case starts from an empty data folder, so a copy kept in an earlier case cannot
        // satisfy this one.
        fs::remove_all(data_dir);
        write_file(store_file, c.content);

        auto run = invoke("get_settings");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, std::string(all_null_answer) + "\n");
        EXPECT_EQ(run.err, "");
        // Only read, so left as it was.
        EXPECT_EQ(read_file(store_file), c.content);
        EXPECT_FALSE(fs::exists(kept_file));

        run = save(R"({"serverEndpoint":"https://shop.example"})");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        if (c.kept) {
            EXPECT_EQ(read_file(kept_file), c.content);
            // The warning text is exact: both full paths and a trailing newline.
            EXPECT_EQ(run.err, "Warning: Could not read the store file " + store_file.native() + "; kept it as "
                                   + kept_file.native() + "\n");
        } else {
            EXPECT_FALSE(fs::exists(kept_file));
            EXPECT_EQ(run.err, "");
        }
        auto stored = parse(read_file(store_file));
        ASSERT_TRUE(stored.is_object());
        // In every case the stored settings hold only the saved endpoint, with the other four
        // members null. Nothing from the unreadable settings is merged in.
        EXPECT_EQ(*stored.find("settings"),
                  parse(R"({"apiKey":null,"dataFolder":null,"localRootFolder":null,"owner":null,)"
                        R"("serverEndpoint":"https://shop.example"})"));
        if (c.other) {
            // The two cases with another member use different keys, so whichever is present is
            // checked. A size of 2 means settings plus that member and nothing else.
            const std::string key = stored.find("window") ? "window" : "recent";
            ASSERT_NE(stored.find(key), nullptr);
            EXPECT_EQ(*stored.find(key), parse(c.other));
            EXPECT_EQ(stored.as_object().size(), 2u);
        } else {
            EXPECT_EQ(stored.as_object().size(), 1u);
        }
    }
}

// The first kept name is already taken by the earlier damage, so the second unreadable file gets
// the suffix .1.
TEST_F(SettingsInvoke, AnotherUnreadableFileLaterIsKeptUnderTheNextNumber)
{
    write_file(store_file, "first damage");
    ASSERT_EQ(save(R"({"serverEndpoint":"https://a.example"})").exit_code, 0);
    write_file(store_file, "second damage");
    auto run = save(R"({"serverEndpoint":"https://b.example"})");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(data_dir / ".vellomar.dat.unreadable"), "first damage");
    EXPECT_EQ(read_file(data_dir / ".vellomar.dat.unreadable.1"), "second damage");
    EXPECT_NE(run.err.find(".vellomar.dat.unreadable.1\n"), std::string::npos) << run.err;
}

TEST_F(SettingsInvoke, WatermarkIsImportedOnceUnderItsOwnExtension)
{
    write_file(chosen_file("Logo.PNG"), "png bytes");
    auto run = save(R"({"owner":)" + owner_json(chosen_file("Logo.PNG").native()) + "}");
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The copy keeps the chosen file's extension as written, upper case included, under the fixed
    // stem watermark.
    const fs::path copy = data_dir / "watermark.PNG";
    EXPECT_EQ(read_file(copy), "png bytes");
    // The copy is reported as one printed line before the answer.
    EXPECT_EQ(run.printed(), std::vector<std::string>{"Copied watermark to " + copy.native()});
    EXPECT_EQ(run.err, "");
    const std::string answer = run.answer();
    EXPECT_EQ(parse(answer).find("owner")->find("watermarkPath")->as_string(), copy.native());
    EXPECT_EQ(*parse(read_file(store_file)).find("settings")->find("owner")->find("watermarkPath"),
              json::Value(copy.native()));

    // Saving the answer again: the path already names the copy.
    run = save(answer);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The second save prints only the answer, so no second copy was made.
    EXPECT_EQ(run.out, answer + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(SettingsInvoke, WatermarkThatIsMissingOrEmptyIsStoredAsGiven)
{
    // Covers two cases, a path to a file that does not exist and an empty string. Neither is
    // copied, the path is stored as given, and no file starting with "watermark" appears.
    for (const std::string& watermark : {chosen_file("gone.png").native(), std::string()}) {
        SCOPED_TRACE(watermark);
        auto run = save(R"({"owner":)" + owner_json(watermark) + "}");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, R"({"apiKey":null,"owner":)" + owner_json(watermark)
                               + R"(,"dataFolder":null,"localRootFolder":null,"serverEndpoint":null})" + "\n");
        EXPECT_EQ(run.err, "");
        for (const auto& entry : fs::directory_iterator(data_dir))
            EXPECT_FALSE(entry.path().filename().native().starts_with("watermark")) << entry.path();
    }
}

TEST_F(SettingsInvoke, KilledDuringASaveLeavesTheOldOrTheNewStoreWhole)
{
    // A large member beside the settings makes each write of the file long enough to be
    // interrupted; the store keeps it and writes it back every time.
    const std::string bulk(std::size_t(4) << 20, 'x');
    write_file(store_file, R"({"bulk":")" + bulk + R"(","settings":{}})");
    // Odd i gives b and even i gives a, so each killed save targets the other endpoint from the
    // one before it.
    auto settings_for = [](int i) {
        return std::string(R"({"serverEndpoint":"https://)") + (i % 2 ? "b" : "a") + R"(.example"})";
    };

    // Time one whole save, then kill saves at points spread over that time.
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(save(settings_for(0)).exit_code, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);

    // The fixed seed makes the kill delays the same on every run. Each delay is drawn uniformly
    // between 0 and the measured time in microseconds.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(0, whole.count());
    for (int i = 1; i <= 24; ++i) {
        SCOPED_TRACE(i);
        const pid_t pid = start({"save_settings", R"({"settings":)" + settings_for(i) + "}"});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        // SIGKILL cannot be caught, so the process stops wherever it is. finish then waits for it
        // and reads its output.
        kill(pid, SIGKILL);
        finish(pid);

        // A torn write would fail to parse, lose bulk, or hold some endpoint other than the old or
        // the new one.
        auto stored = json::parse(read_file(store_file));
        ASSERT_TRUE(stored) << "torn store file: " << stored.error();
        ASSERT_NE(stored->find("bulk"), nullptr);
        EXPECT_EQ(*stored->find("bulk"), json::Value(bulk));
        const json::Value* settings = stored->find("settings");
        ASSERT_NE(settings, nullptr);
        const json::Value* endpoint = settings->find("serverEndpoint");
        ASSERT_NE(endpoint, nullptr);
        EXPECT_TRUE(*endpoint == json::Value("https://a.example") || *endpoint == json::Value("https://b.example"))
            << json::to_compact(*endpoint);
    }
}

}  // namespace
