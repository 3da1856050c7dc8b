// One table-driven test over the JSONTestSuite's test_parsing folder, which lives beside the
// project (never copied into it): y_ cases must be accepted, n_ cases refused, i_ cases answered
// either way without a crash or a hang.

#include "json/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vellomar::json::parse;

namespace {

// Reads the file in binary mode so the parser sees its bytes untranslated, line endings included.
std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(JsonConformance, TestParsingFolder)
{
    // The test is skipped, not failed, when the data folder is absent.
    const fs::path folder = fs::path(VELLOMAR_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "JSON conformance cases not found at " << folder.string()
                     << " (they live beside the project in CI: ../shared/testdata)";

    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            cases.push_back(entry.path());
    // directory_iterator gives no set order; sorting keeps failures and their order the same
    // between runs.
    std::sort(cases.begin(), cases.end());
    // A folder present but without cases would otherwise pass without checking anything.
    ASSERT_FALSE(cases.empty()) << "no .json case in " << folder.string();

    int accepted = 0, refused = 0, either = 0;
    for (const fs::path& path : cases) {
        const std::string name = path.filename().string();
        const std::string text = read_bytes(path);
        const auto result = parse(text);
        // The first letter of the file name gives the verdict: y must parse and n must fail.
        switch (name.front()) {
        case 'y':
            EXPECT_TRUE(result.has_value()) << name << " refused: " << result.error();
            ++accepted;
            break;
        case 'n':
            EXPECT_FALSE(result.has_value()) << name << " accepted";
            // A refusal must also carry a position, so each n_ error text has to contain " at line
            // ".
            if (!result) {
                EXPECT_NE(result.error().find(" at line "), std::string::npos) << name << ": " << result.error();
            }
            ++refused;
            break;
        // Every other prefix, i_ included, passes whichever way parse answers, as long as it
        // returns.
        default:
            ++either;
            break;
        }
    }
    // The counts go into the test report, which shows how many cases of each kind ran.
    RecordProperty("y_cases", accepted);
    RecordProperty("n_cases", refused);
    RecordProperty("i_cases", either);
}
