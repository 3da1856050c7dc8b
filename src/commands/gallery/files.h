#pragma once

// Small file helpers of the gallery commands, with the operating system's error texts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>

namespace vellomar::commands::gallery {

bool is_valid_utf8(std::string_view text);

// A folder's entries in the order the file system gives them, without "." and "..". Plain
// readdir, because the listings walk tens of thousands of entries per call and
// std::filesystem builds and splits a path object for each one.
class DirectoryListing {
public:
    // The operating system's error text when the folder cannot be listed.
    static std::expected<DirectoryListing, std::string> open(const char* path);

    DirectoryListing(DirectoryListing&& other) noexcept : m_dir(other.m_dir), m_entry(other.m_entry) {
        other.m_dir = nullptr;
    }
    DirectoryListing& operator=(DirectoryListing&&) = delete;
    ~DirectoryListing();

    // Moves to the next entry: true, false at the end, or the error text of an entry that
    // cannot be read (the listing then ends).
    std::expected<bool, std::string> next();

    // The current entry. Links are followed; an entry whose kind cannot be determined is neither.
    std::string_view name() const { return m_entry->d_name; }
    bool is_directory() const { return has_type(DT_DIR); }
    bool is_regular_file() const { return has_type(DT_REG); }

private:
    explicit DirectoryListing(DIR* dir) : m_dir(dir) {}
    bool has_type(unsigned char type) const;

    DIR* m_dir;
    dirent* m_entry = nullptr;
};

// The operating system's text for an errno value.
std::string os_error_text(int error);

// True when something exists at the path (links followed); any error counts as false.
// The number of entries of a folder listed without error (files, folders and anything else), or
// nothing when the folder cannot be listed.
std::optional<std::int32_t> count_entries(const char* folder);

bool can_query(const char* path);
inline bool can_query(const std::filesystem::path& path) { return can_query(path.c_str()); }

// The whole file as UTF-8 text. A file that is not valid UTF-8 is an error:
// "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_utf8_file(const char* path);

// The whole file as bytes.
std::expected<std::string, std::string> read_file_bytes(const char* path);

// Copies a file's bytes to `destination`, creating it or replacing its content. When both name the
// same file nothing is done: truncating the destination would destroy the source.
std::expected<void, std::string> copy_file_contents(const char* source, const char* destination);

// Replaces the file's content with `text` so that readers see either the old or the new content,
// never a torn one: the text goes to a fresh file beside it, is flushed to disk, then renamed over
// the old file. On failure the old file is untouched and the temporary file is removed.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace vellomar::commands::gallery
