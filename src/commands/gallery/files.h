#pragma once

// File helpers of the gallery commands, with the operating system's error texts.
//
// Below the root folder nothing is reached through a symbolic link: every folder and file is
// opened relative to the descriptor of the folder holding it, one name at a time, without
// following a link in its place. The names are single components (no "/"), so openat with
// O_NOFOLLOW checks each step without needing openat2's RESOLVE_ flags. Only regular files are
// read, and a file is opened without blocking before its kind is known, so that a FIFO or a device
// standing in a file's place is refused instead of waited on or read without end.

#include "base/file_system.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::commands::gallery {

using base::is_valid_utf8;

// The operating system's text for an errno value.
std::string os_error_text(int error);

// The refusals of things that stand where a folder or a regular file should be.
std::string link_refused(std::string_view path);
std::string not_a_regular_file(std::string_view path);

bool has_nul(std::string_view text);
// The text with each NUL written as "\0", for error texts.
std::string shown(std::string_view text);
// Fails with `Invalid <what>: "<text>" holds a NUL` when the text holds one.
Status nul_refusal(std::string_view what, std::string_view text);

// A name that stays inside the folder it is joined to, on this platform and in the page's paths:
// not empty, not "." or "..", and without "/", NUL or "\" (the page takes a backslash for a
// folder separator). ":" is allowed: it is an ordinary file-name byte here ("shot 10:30.jpg").
// Import, deletion and the published marks share this rule.
bool is_plain_file_name(std::string_view name);
std::string plain_file_name_refusal(std::string_view name);

// Temporary files of the commands: ".vellomar-<16 hex digits>.tmp" followed by an optional
// extension (".jpg": a thumbnail's encoder is chosen by it). Listings of originals pass over them.
inline constexpr std::string_view temporary_prefix = ".vellomar-";
inline constexpr std::string_view temporary_mark = ".tmp";
bool is_temporary_name(std::string_view name);

// What stands at a name, seen without following a link. Missing covers every failure to look.
enum class EntryKind { Missing, Folder, File, Link, Other };

// An open folder: the base from which the names below it are opened.
class Folder {
public:
    // The folder at `path`, links followed: the root folder is the user's choice, wherever it
    // leads. The operating system's text when it cannot be opened.
    static Result<Folder> open(const std::filesystem::path& path);

    // The folder `name` in this one; a link in its place is refused.
    Result<Folder> folder(std::string_view name) const;
    // Creates the folder `name` when it does not exist, then opens it as folder() does.
    Result<Folder> make_folder(std::string_view name) const;

    EntryKind kind(std::string_view name) const;
    // The same, but Missing only for a name that truly is not there (ENOENT): any other failure
    // to look (no search permission) is the operating system's text.
    Result<EntryKind> kind_or_error(std::string_view name) const;

    int fd() const { return m_fd.get(); }
    // The path the folder was reached by, for error texts and the page.
    const std::string& path() const { return m_path; }
    std::string path_of(std::string_view name) const;
    // This folder's own name in its parent.
    std::string_view name() const;
    // The device and inode, which tell folders apart whatever path reached them.
    std::string identity() const;

private:
    Folder(base::UniqueFd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    base::UniqueFd m_fd;
    std::string m_path;
};

// A folder's entries in the order the file system gives them, without "." and "..". Plain
// readdir, because the listings walk tens of thousands of entries per call and
// std::filesystem builds and splits a path object for each one.
class DirectoryListing {
public:
    // The operating system's error text when the folder cannot be listed.
    static Result<DirectoryListing> open(const Folder& folder);

    DirectoryListing(DirectoryListing&& other) noexcept;
    DirectoryListing& operator=(DirectoryListing&&) = delete;
    ~DirectoryListing();

    // Moves to the next entry: true, false at the end, or the error text of an entry that
    // cannot be read (the listing then ends).
    Result<bool> next();

    // The current entry's name.
    std::string_view name() const { return m_name; }
    // The current entry, seen without following links: a link is neither a folder nor a file, and
    // neither is an entry whose kind cannot be determined.
    bool is_directory() const { return kind() == EntryKind::Folder; }
    bool is_regular_file() const { return kind() == EntryKind::File; }

private:
    // The system's directory stream.
    struct Stream;

    explicit DirectoryListing(std::unique_ptr<Stream> stream);
    EntryKind kind() const { return m_kind ? *m_kind : looked_up_kind(); }
    // For an entry whose kind the listing left out, as some file systems do.
    EntryKind looked_up_kind() const;

    std::unique_ptr<Stream> m_stream;
    std::string_view m_name;
    std::optional<EntryKind> m_kind;
};

// The number of entries of a folder listed without error (files, folders, links and anything
// else, but not the commands' temporary files), or nothing when the folder cannot be listed.
std::optional<std::int32_t> count_entries(const Folder& folder);

// The whole regular file `name` of the folder as bytes. A link, a folder or any other kind of
// file in its place is refused before anything is read.
Result<std::string> read_file_at(const Folder& folder, std::string_view name);
// The same as UTF-8 text. A file that is not valid UTF-8 is an error:
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file_at(const Folder& folder, std::string_view name);

// The whole regular file at a path given by the user (links followed) as bytes; anything else is
// refused before it is opened for reading.
Result<std::string> read_regular_file(const char* path);

// Refuses what may not be replaced by a file of the commands: a link, a folder, or any other
// kind of file that is not a regular one. Nothing when the name is free or a regular file.
std::optional<std::string> refuse_replacing(const Folder& folder, std::string_view name);

// A new file under a temporary name (temporary_prefix...) in a folder, removed again unless it
// is committed.
class TemporaryFile {
public:
    static Result<TemporaryFile> create(const Folder& folder, std::string_view extension = {});

    int fd() const { return m_file.fd(); }
    const std::string& name() const { return m_file.name(); }

    // Flushes the file to the disk and renames it to `name` in its folder, replacing a regular
    // file there; the folder is flushed too, so that the rename lasts.
    Status commit(std::string_view name);

private:
    explicit TemporaryFile(base::TemporaryFile file) : m_file(std::move(file)) {}

    base::TemporaryFile m_file;
};

// Copies the regular file `source` (a path given by the user, links followed) into a temporary
// file of the folder, to be committed as `name`: until then a file already under `name` stays
// whole, and a copy dropped uncommitted leaves nothing. What stands under `name` is checked as
// commit() would replace it. None when `name` already is that very file: nothing to copy.
Result<std::optional<TemporaryFile>> copy_to_temporary(const char* source, const Folder& folder, std::string_view name);

// Replaces the file's content with `text` so that readers see either the old or the new content,
// never a torn one. On failure the old file is untouched and the temporary file is removed.
Status replace_file_atomically(const Folder& folder, std::string_view name, std::string_view text);

// Removes the commands' temporary files from the folder: regular files whose names match
// is_temporary_name exactly. Links, folders and every other name stay. Only for a caller that
// holds what keeps other commands from writing temporary files there; failures are passed over.
void remove_temporaries(const Folder& folder);

// Removes everything inside the folder, never following a link: a link is removed, not what it
// points to. The entry named `last` goes after every other one. Stops at the first failure; what
// was removed stays removed.
Status remove_contents(const Folder& folder, std::string_view last = {});

}  // namespace vellomar::commands::gallery
