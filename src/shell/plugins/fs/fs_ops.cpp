#include "shell/plugins/fs/fs_ops.h"

#include "base/file_io.h"
#include "base/file_system.h"
#include "base/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace vellomar::shell::plugins::fs_ops {

namespace fs = std::filesystem;

namespace {

std::string error_text(std::string_view what, const fs::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

using base::UniqueFd;

// Why an open failed: a system error, or a link (or a moved folder) where the checked path had
// none, which means the path changed under us and is refused as lying outside.
struct OpenError {
    int error = 0;
    bool moved = false;
};

std::string open_failure(std::string_view what, const fs::path& shown, const OpenError& error)
{
    return error.moved ? forbidden_path(shown) : error_text(what, shown, error.error);
}

// Whether the descriptor is the file at `expected`, as the kernel names what it opened. A file
// removed since it was opened is still the one that was there.
bool opened_at(int fd, const fs::path& expected)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    std::string target(expected.native().size() + 16, '\0');
    ssize_t n = ::readlink(name, target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) == target.size())
        return false;
    target.resize(static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    return target == expected.native()
           || (target.ends_with(deleted)
               && std::string_view(target).substr(0, target.size() - deleted.size()) == expected.native());
}

enum class Follow { No, Yes };

// An open's failure as an OpenError. An open that does not follow a link in the name's place
// gives ELOOP for a link found there (one component, so never for a chain too long): the path
// changed under us.
Result<UniqueFd, OpenError> opened(Result<UniqueFd, base::Errno> fd, Follow follow)
{
    if (!fd)
        return std::unexpected(OpenError{fd.error(), follow == Follow::No && fd.error() == ELOOP});
    return std::move(*fd);
}

Result<UniqueFd, OpenError> open_folder_below(int dir, const char* name)
{
    return opened(base::open_folder_below(dir, name), Follow::No);
}

enum class Create { No, Missing };

// The folder at `resolved` (absolute, without links or dots, as the scope's check gives it),
// walked from the root one component at a time; with Create::Missing the missing folders are
// made on the way, each in a parent confirmed to be the one checked.
Result<UniqueFd, OpenError> open_folder(const fs::path& resolved, Create create = Create::No)
{
    auto dir = TRY(opened(base::open_at(AT_FDCWD, "/", O_PATH | O_DIRECTORY), Follow::Yes));
    fs::path reached = "/";
    for (const fs::path& part : resolved.relative_path()) {
        if (part.empty())
            continue;
        auto next = open_folder_below(dir.get(), part.c_str());
        if (!next && next.error().error == ENOENT && create == Create::Missing) {
            if (!opened_at(dir.get(), reached))
                return std::unexpected(OpenError{ELOOP, true});
            if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(OpenError{errno});
            next = open_folder_below(dir.get(), part.c_str());
        }
        dir = TRY(std::move(next));
        reached /= part;
    }
    if (!opened_at(dir.get(), resolved))
        return std::unexpected(OpenError{ELOOP, true});
    return dir;
}

// The last component of `resolved` opened with `flags` below its confirmed parent, never through
// a link, and confirmed in turn.
Result<UniqueFd, OpenError> open_leaf(const fs::path& resolved, int flags, mode_t mode = 0)
{
    // The root itself is "." below the root.
    const bool root = !resolved.has_relative_path();
    auto parent = TRY(open_folder(root ? resolved : resolved.parent_path()));
    auto fd =
        TRY(opened(base::open_below(parent.get(), root ? "." : resolved.filename().c_str(), flags, mode), Follow::No));
    if (!opened_at(fd.get(), resolved))
        return std::unexpected(OpenError{ELOOP, true});
    return fd;
}

// The components of `path` after those of `folder`, when the folder's begin it and at least one
// follows; "." and empty components count for nothing, and a ".." after the folder leads out.
std::optional<std::vector<fs::path>> parts_below(const fs::path& folder, const fs::path& path)
{
    auto parts = [](const fs::path& whole) {
        std::vector<fs::path> result;
        for (const fs::path& part : whole)
            if (!part.empty() && part != ".")
                result.push_back(part);
        return result;
    };
    const auto above = parts(folder);
    auto all = parts(path);
    if (all.size() <= above.size() || !std::equal(above.begin(), above.end(), all.begin()))
        return std::nullopt;
    std::vector<fs::path> below(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(above.size())),
                                std::make_move_iterator(all.end()));
    if (std::ranges::find(below, fs::path("..")) != below.end())
        return std::nullopt;
    return below;
}

// The last of `below` opened with `flags` from `folder` (links followed), every component after
// the folder without following a link: a link is an error with `moved` set.
Result<UniqueFd, OpenError> open_below(const fs::path& folder, const std::vector<fs::path>& below, int flags)
{
    auto dir = TRY(opened(base::open_at(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY), Follow::Yes));
    for (std::size_t i = 0; i + 1 < below.size(); ++i)
        dir = TRY(open_folder_below(dir.get(), below[i].c_str()));
    return opened(base::open_below(dir.get(), below.back().c_str(), flags), Follow::No);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Opened without blocking, confirmed to be the checked path, and only then, once it is the file
// meant, refused when it is no regular file.
Result<base::RegularFile> open_regular(const FsScope& scope, const fs::path& path,
                                       const std::optional<fs::path>& within)
{
    auto resolved = TRY(scope.check(path));
    // Without blocking: opening a pipe would otherwise wait for a writer.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    Result<UniqueFd, OpenError> fd;
    if (within) {
        auto below = parts_below(*within, path);
        if (!below)
            return failure(outside_of_refused(*within, path));
        fd = open_below(*within, *below, flags);
        if (!fd && fd.error().moved)
            return failure(link_below_refused(*within, path));
        // Without a link below the folder, what was opened is the checked path, unless the folder
        // itself was swapped since the check.
        if (fd && !opened_at(fd->get(), resolved))
            return failure(forbidden_path(path));
    } else {
        fd = open_leaf(resolved, flags);
    }
    if (!fd)
        return failure(open_failure("cannot read", path, fd.error()));
    auto info = base::status_of(fd->get());
    if (!info)
        return failure(error_text("cannot read", path, info.error()));
    if (S_ISDIR(info->st_mode))
        return failure(error_text("cannot read", path, EISDIR));
    if (!S_ISREG(info->st_mode))
        return failure("cannot read " + path.string() + ": not a regular file");
    return base::RegularFile{std::move(*fd), *info};
}

// The file's bytes to its end, in one allocation of the size it had when opened. Files of /proc
// and the like say nothing of their size and are read all the same; a file cut short while being
// read gives what was there.
Result<std::string> read_bytes(const FsScope& scope, const fs::path& path,
                               const std::optional<fs::path>& within = std::nullopt)
{
    auto file = TRY(open_regular(scope, path, within));
    auto bytes = base::read_whole(file);
    if (!bytes)
        return failure(error_text("cannot read", path, bytes.error()));
    return std::move(*bytes);
}

}  // namespace

Result<bool> exists(const FsScope& scope, const fs::path& path)
{
    auto resolved = TRY(scope.check(path));
    auto fd = open_leaf(resolved, O_PATH);
    if (fd) {
        // O_PATH with O_NOFOLLOW opens a link itself: one that appeared after the check.
        if (auto info = base::status_of(fd->get()); info && S_ISLNK(info->st_mode))
            return failure(forbidden_path(path));
        return true;
    }
    if (!fd.error().moved && (fd.error().error == ENOENT || fd.error().error == ENOTDIR))
        return false;
    return failure(open_failure("cannot query", path, fd.error()));
}

Status mkdir(const FsScope& scope, const fs::path& path, Recursive recursive)
{
    auto resolved = TRY(scope.check(path));
    if (recursive == Recursive::Yes) {
        if (auto made = open_folder(resolved, Create::Missing); !made)
            return failure(open_failure("cannot create folder", path, made.error()));
        return {};
    }
    if (!resolved.has_relative_path())
        return failure(error_text("cannot create folder", path, EEXIST));
    auto parent = open_folder(resolved.parent_path());
    if (!parent)
        return failure(open_failure("cannot create folder", path, parent.error()));
    if (::mkdirat(parent->get(), resolved.filename().c_str(), 0777) != 0)
        return failure(error_text("cannot create folder", path, errno));
    return {};
}

Result<std::vector<DirEntry>> read_dir(const FsScope& scope, const fs::path& path)
{
    auto resolved = TRY(scope.check(path));
    auto fd = open_leaf(resolved, O_RDONLY | O_DIRECTORY);
    if (!fd)
        return failure(open_failure("cannot read folder", path, fd.error()));
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd->get()));
    if (!dir)
        return failure(error_text("cannot read folder", path, errno));
    fd->release();

    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                return failure(error_text("cannot read folder", path, errno));
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat info {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
        }
        entries.push_back(DirEntry{
            .name = std::string(name),
            .is_directory = type == DT_DIR,
            .is_file = type == DT_REG,
            .is_symlink = type == DT_LNK,
        });
    }
    return entries;
}

std::string link_below_refused(const fs::path& within, const fs::path& path)
{
    return "Refused to follow a symbolic link below " + within.string() + ": " + path.string();
}

std::string outside_of_refused(const fs::path& within, const fs::path& path)
{
    return "Refused a path that does not lie below " + within.string() + ": " + path.string();
}

Result<UniqueFd> open_file(const FsScope& scope, const fs::path& path, const std::optional<fs::path>& within)
{
    auto file = TRY(open_regular(scope, path, within));
    return std::move(file.fd);
}

Result<Bytes> read_file(const FsScope& scope, const fs::path& path, const std::optional<fs::path>& within)
{
    auto read = TRY(read_bytes(scope, path, within));
    Bytes bytes;
    bytes.size = read.size();
    bytes.data = std::make_unique_for_overwrite<std::byte[]>(bytes.size);
    std::memcpy(bytes.data.get(), read.data(), bytes.size);
    return bytes;
}

Result<std::string> read_text_file(const FsScope& scope, const fs::path& path)
{
    auto bytes = TRY(read_bytes(scope, path));
    return base::lossy_utf8(bytes);
}

Status write_file(const FsScope& scope, const fs::path& path, std::span<const std::byte> bytes)
{
    auto resolved = TRY(scope.check(path));
    // Truncated only once confirmed to be the checked file; without blocking on a pipe.
    auto fd = open_leaf(resolved, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
    if (!fd)
        return failure(open_failure("cannot write", path, fd.error()));
    auto info = base::status_of(fd->get());
    if (!info)
        return failure(error_text("cannot write", path, info.error()));
    if (S_ISREG(info->st_mode) && ::ftruncate(fd->get(), 0) != 0)
        return failure(error_text("cannot write", path, errno));
    if (auto written = base::write_all(fd->get(), bytes); !written)
        return failure(error_text("cannot write", path, written.error()));
    // Closed here, so that a failing close (a delayed write error) is reported.
    if (auto closed = fd->close(); !closed)
        return failure(error_text("cannot write", path, closed.error()));
    return {};
}

}  // namespace vellomar::shell::plugins::fs_ops
