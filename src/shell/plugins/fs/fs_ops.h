#pragma once

// The file-system plug-in's operations. Each checks its path against the scope first, then opens
// the resolved path one component at a time without following a link and confirms that what it
// opened is the path it checked: a folder swapped for a link between the check and the open
// leads nowhere.

#include "base/result.h"
#include "records/options.h"
#include "shell/plugins/fs/fs_scope.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vellomar::shell::plugins::fs_ops {

// A file's bytes in one allocation that is never zero-filled first. `data` can be released and
// handed to a consumer that frees it with delete[] (a JavaScript ArrayBuffer, say) without a copy.
struct Bytes {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;

    std::span<const std::byte> view() const { return {data.get(), size}; }
};

// As the folder lists it: a link is a link, whatever it points to.
using DirEntry = records::DirEntry;

enum class Recursive { No, Yes };

Result<bool> exists(const FsScope& scope, const std::filesystem::path& path);

// Without Recursive::Yes the parent must exist and the folder must not.
Status mkdir(const FsScope& scope, const std::filesystem::path& path, Recursive recursive = Recursive::No);

// In the order the file system gives; "." and ".." are left out.
Result<std::vector<DirEntry>> read_dir(const FsScope& scope, const std::filesystem::path& path);

// A regular file opened for reading; anything else (a folder, a pipe, a device) is refused, so a
// read never blocks or runs on without end.
//
// With `within`, the path must also lie below that folder as written, and no symbolic link below
// the folder is followed: the folder itself is opened as given (a link the user chose), each
// component after it without following a link. This is how the page reads the files of the
// gallery folders, where links are never followed.
Result<base::UniqueFd> open_file(const FsScope& scope, const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& within = std::nullopt);

Result<Bytes> read_file(const FsScope& scope, const std::filesystem::path& path,
                        const std::optional<std::filesystem::path>& within = std::nullopt);

// "Refused to follow a symbolic link below <within>: <path>".
std::string link_below_refused(const std::filesystem::path& within, const std::filesystem::path& path);
// "Refused a path that does not lie below <within>: <path>".
std::string outside_of_refused(const std::filesystem::path& within, const std::filesystem::path& path);

// The file as UTF-8 text; byte sequences that are not UTF-8 become U+FFFD, as a browser's
// decoder would show them.
Result<std::string> read_text_file(const FsScope& scope, const std::filesystem::path& path);

// Creates the file or replaces its content.
Status write_file(const FsScope& scope, const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace vellomar::shell::plugins::fs_ops
