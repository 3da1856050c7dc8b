#include "commands/gallery/files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

// What needs no system call; the calls to the operating system are in files_posix.cpp.

namespace vellomar::commands::gallery {

namespace {

// As base::TemporaryFile draws them.
constexpr std::size_t temporary_digits = 16;

}  // namespace

std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

std::string link_refused(std::string_view path) { return "Symbolic link refused: " + std::string(path); }

std::string not_a_regular_file(std::string_view path) { return "Not a regular file: " + std::string(path); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string shown(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            result += "\\0";
        else
            result += c;
    }
    return result;
}

Status nul_refusal(std::string_view what, std::string_view text)
{
    if (!has_nul(text))
        return {};
    return failure("Invalid " + std::string(what) + ": \"" + shown(text) + "\" holds a NUL");
}

bool is_plain_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
           && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string plain_file_name_refusal(std::string_view name)
{
    return "Invalid file name: \"" + shown(name)
           + "\" is not a plain file name (empty, \".\", \"..\", or holding \"/\", \"\\\" or a NUL)";
}

bool is_temporary_name(std::string_view name)
{
    if (!name.starts_with(temporary_prefix))
        return false;
    name.remove_prefix(temporary_prefix.size());
    if (name.size() < temporary_digits || !std::all_of(name.begin(), name.begin() + temporary_digits, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return false;
    name.remove_prefix(temporary_digits);
    if (!name.starts_with(temporary_mark))
        return false;
    // Nothing more, or the extension that chose the encoder.
    name.remove_prefix(temporary_mark.size());
    return name.empty() || name.starts_with('.');
}

std::optional<std::int32_t> count_entries(const Folder& folder)
{
    auto listing = DirectoryListing::open(folder);
    if (!listing)
        return std::nullopt;
    std::int32_t count = 0;
    // A read error ends the listing; the entries read so far count.
    while (listing->next().value_or(false))
        if (!is_temporary_name(listing->name()))
            ++count;
    return count;
}

Result<std::string> read_utf8_file_at(const Folder& folder, std::string_view name)
{
    auto text = TRY(read_file_at(folder, name));
    if (!is_valid_utf8(text))
        return failure("stream did not contain valid UTF-8");
    return text;
}

std::optional<std::string> refuse_replacing(const Folder& folder, std::string_view name)
{
    switch (folder.kind(name)) {
    case EntryKind::Missing:
    case EntryKind::File: return std::nullopt;
    case EntryKind::Folder: return os_error_text(EISDIR);
    case EntryKind::Link: return link_refused(folder.path_of(name));
    case EntryKind::Other: break;
    }
    return not_a_regular_file(folder.path_of(name));
}

}  // namespace vellomar::commands::gallery
