/*
 * Writes and reads whole files as raw bytes for the store tests, beside the shared TempDir.
 */
#pragma once

#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellomar::shell::plugins::testing {

using vellomar::testing::TempDir;

inline void write_text(const std::filesystem::path& path, std::string_view text)
{
    // Opening in binary mode with truncation writes the text byte for byte and drops any earlier,
    // longer content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vellomar::shell::plugins::testing
