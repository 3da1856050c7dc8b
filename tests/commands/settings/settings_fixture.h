#pragma once

// What the settings tests share, whether they call the commands directly or through the
// harness: the answer of an empty store, file helpers and a fresh home folder per test.

#include "json/reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vellomar::commands::tests {

inline constexpr std::string_view all_null_answer =
    R"({"apiKey":null,"owner":null,"dataFolder":null,"localRootFolder":null,"serverEndpoint":null})";

inline json::Value parse(std::string_view text)
{
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text << ": " << value.error();
    return value ? *value : json::Value();
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A home folder of the test's own: the data folder lies under share/ (the XDG_DATA_HOME the
// application is given) and the files a dialog would hand over under chosen/.
class TemporaryHome : public ::testing::Test {
protected:
    explicit TemporaryHome(std::string_view prefix) : m_root(prefix), data_dir(m_root / "share/com.brannock.vellomar")
    {
    }

    const std::filesystem::path& root() const { return m_root.path(); }
    std::filesystem::path chosen_file(std::string_view name) const { return m_root.path() / "chosen" / name; }

private:
    vellomar::testing::TempDir m_root;

protected:
    std::filesystem::path data_dir;
};

}  // namespace vellomar::commands::tests
