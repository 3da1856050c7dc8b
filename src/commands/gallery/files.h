#pragma once

// Small file helpers of the gallery commands, with the operating system's error texts.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellomar::commands::gallery {

bool is_valid_utf8(std::string_view text);

// The operating system's text for an errno value.
std::string os_error_text(int error);

// True when something exists at the path (links followed); any error counts as false.
bool can_query(const std::filesystem::path& path);

// The whole file as UTF-8 text. A file that is not valid UTF-8 is an error:
// "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// Replaces the file's content with `text` so that readers see either the old or the new content,
// never a torn one: the text goes to a fresh file beside it, is flushed to disk, then renamed over
// the old file. On failure the old file is untouched and the temporary file is removed.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace vellomar::commands::gallery
