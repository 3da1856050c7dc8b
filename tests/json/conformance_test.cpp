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
using namespace vellomar::json;

namespace {

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path folder = fs::path(VELLOMAR_TESTDATA_DIR) / "json-test-suite" / "test_parsing";

// The .json files of the folder, in name order; empty when the folder is not there.
std::vector<fs::path> conformance_cases()
{
    std::vector<fs::path> cases;
    if (!fs::is_directory(folder))
        return cases;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            cases.push_back(entry.path());
    std::sort(cases.begin(), cases.end());
    return cases;
}

}  // namespace

TEST(JsonConformance, TestParsingFolder)
{
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "JSON conformance cases not found at " << folder.string()
                     << " (they live beside the project in CI: ../shared/testdata)";

    const std::vector<fs::path> cases = conformance_cases();
    ASSERT_FALSE(cases.empty()) << "no .json case in " << folder.string();

    int accepted = 0, refused = 0, either = 0;
    for (const fs::path& path : cases) {
        const std::string name = path.filename().string();
        const std::string text = read_bytes(path);
        const auto result = parse(text);
        switch (name.front()) {
        case 'y':
            EXPECT_TRUE(result.has_value()) << name << " refused: " << result.error();
            ++accepted;
            break;
        case 'n':
            EXPECT_FALSE(result.has_value()) << name << " accepted";
            if (!result) {
                EXPECT_NE(result.error().find(" at line "), std::string::npos) << name << ": " << result.error();
            }
            ++refused;
            break;
        default: ++either; break;
        }
    }
    RecordProperty("y_cases", accepted);
    RecordProperty("n_cases", refused);
    RecordProperty("i_cases", either);
}

// Skipping a value checks the same grammar as reading it, without the two limits of parse(): the
// nesting depth and the magnitude of numbers. Where neither limit is involved (the y_ and n_
// cases), both come to the same verdict with the same error text.
TEST(JsonConformance, SkippingAgreesWithParsing)
{
    const std::vector<fs::path> cases = conformance_cases();
    if (cases.empty())
        GTEST_SKIP() << "JSON conformance cases not found at " << folder.string();

    for (const fs::path& path : cases) {
        const std::string name = path.filename().string();
        if (name.front() != 'y' && name.front() != 'n')
            continue;
        const std::string text = read_bytes(path);
        const auto parsed = parse(text);
        Reader reader(text);
        auto skipped = reader.skip_value();
        if (skipped && reader.peek())
            skipped = std::unexpected(reader.error_at_next(std::string(messages::trailing_characters)));
        if (!parsed && parsed.error().starts_with(messages::too_deep)) {
            EXPECT_FALSE(skipped.has_value()) << name;
            continue;
        }
        ASSERT_EQ(skipped.has_value(), parsed.has_value()) << name;
        if (!parsed) {
            EXPECT_EQ(format_error(text, skipped.error()), parsed.error()) << name;
        }
    }
}
