/*
 * Turns any path into one absolute, link-free form and decides whether it falls inside the allowed
 * places. resolve_path walks the path component by component with lstat, splicing each link's
 * target into its work queue. allow_folder, allow_file and check all pass through it, so stored
 * places and checked paths are compared in the same resolved form. The lists are guarded by a
 * shared mutex: adding takes it exclusively and checking shares it. Resolution happens before the
 * lock is taken.
 */
#include "shell/plugins/fs/fs_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vellomar::shell::plugins {

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int max_links = 40;

std::string system_error(const fs::path& path, int error)
{
    return "cannot resolve " + path.string() + ": " + std::strerror(error);
}

// The link's target, or the errno of the failure.
Result<fs::path, int> read_link(const fs::path& link)
{
    // Starts at 256 bytes and doubles. A result that fills the buffer may be cut short, so it is
    // read again with more room. For example, a 300-byte target returns 256 first, then 300 into
    // 512 bytes.
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0)
            return std::unexpected(errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return fs::path(target);
        }
        target.resize(target.size() * 2);
    }
}

bool is_within(const fs::path& path, const fs::path& folder)
{
    // Compares whole components, not characters: /home/ann/x lies within /home/ann, /home/anna
    // does not, and the folder itself counts as within.
    auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)path_end;
    return folder_end == folder.end();
}

// The base folders a scope pattern may start from, by name.
using BaseFolder = std::pair<std::string_view, std::optional<fs::path> BaseDirs::*>;
constexpr BaseFolder base_folders[] = {
    {"APPDATA", &BaseDirs::app_data}, {"DOCUMENT", &BaseDirs::document}, {"HOME", &BaseDirs::home},
    {"DESKTOP", &BaseDirs::desktop},  {"DOWNLOAD", &BaseDirs::download}, {"TEMP", &BaseDirs::temp},
};

// The named base folder (empty when this machine has none), or nullptr for a name that is no base.
const std::optional<fs::path>* base_dir(std::string_view name, const BaseDirs& dirs)
{
    auto found = std::ranges::find(base_folders, name, &BaseFolder::first);
    // A known name yields a pointer into dirs even when that optional is empty. Only an unknown
    // name yields nullptr, so callers can tell "no such base" from "not on this machine".
    return found == std::end(base_folders) ? nullptr : &(dirs.*found->second);
}

void add_unique(std::vector<fs::path>& places, fs::path place)
{
    if (std::ranges::find(places, place) == places.end())
        places.push_back(std::move(place));
}

}  // namespace

Result<fs::path> resolve_path(const fs::path& path)
{
    if (path.empty())
        return failure("cannot resolve an empty path");
    fs::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code error;
        absolute = fs::current_path(error) / path;
        if (error)
            return failure(system_error(path, error.value()));
    }

    const fs::path relative = absolute.relative_path();
    // The components wait in a queue so that a link's target can be pushed to its front and walked
    // before what followed the link.
    std::deque<fs::path> pending(relative.begin(), relative.end());
    fs::path resolved = "/";
    bool missing = false;
    int links = 0;
    while (!pending.empty()) {
        fs::path part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Applied to the text resolved so far, which is already link-free, so ".." removes the
            // real parent. At the root it stays at "/".
            resolved = resolved.parent_path();
            continue;
        }
        fs::path next = resolved / part;
        // Below a missing component nothing can be a link, so the rest is appended without lstat.
        // For example, /srv/new/a/../b with new missing gives /srv/new/b.
        if (missing) {
            resolved = std::move(next);
            continue;
        }
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            // Only "does not exist" ends the lookups; any other error, such as a refused
            // permission, fails the whole resolution.
            if (errno != ENOENT && errno != ENOTDIR)
                return failure(system_error(path, errno));
            missing = true;
            resolved = std::move(next);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // Every link met counts, repeats of the same link included; the 41st fails with ELOOP.
            if (++links > max_links)
                return failure(system_error(path, ELOOP));
            auto target = read_link(next);
            if (!target && target.error() == EINVAL) {
                // No longer a link: it changed since the lstat, so look at it again (each look
                // counts against the limit on links).
                pending.push_front(std::move(part));
                continue;
            }
            if (!target)
                return failure(system_error(next, target.error()));
            // A relative target counts from `resolved`, which still holds the link's folder
            // because next was not kept. For example, with /a/l pointing to ../b, the queue gets
            // "..", "b" and the walk ends at /b. A target of /c restarts at "/".
            if (target->is_absolute())
                resolved = "/";
            const fs::path target_parts = target->relative_path();
            pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
            continue;
        }
        resolved = std::move(next);
    }
    return resolved;
}

std::string forbidden_path(const fs::path& path) { return "forbidden path: " + path.string(); }

Result<std::unique_ptr<FsScope>> FsScope::from_patterns(std::span<const std::string_view> patterns,
                                                        const BaseDirs& dirs)
{
    auto scope = std::make_unique<FsScope>();
    for (std::string_view pattern : patterns) {
        constexpr std::string_view below = "/**";
        if (!pattern.starts_with('$') || !pattern.ends_with(below))
            return failure("unsupported scope pattern: " + std::string(pattern));
        std::string_view name = pattern.substr(1, pattern.size() - 1 - below.size());
        const std::optional<fs::path>* folder = base_dir(name, dirs);
        if (!folder)
            return failure("unsupported scope pattern: " + std::string(pattern));
        // A base this machine lacks is skipped without error; a failure to resolve a present one
        // fails the whole scope.
        if (*folder)
            TRY(scope->allow_folder(**folder));
    }
    return scope;
}

Status FsScope::allow_folder(const fs::path& folder)
{
    auto resolved = TRY(resolve_path(folder));
    std::unique_lock lock(m_mutex);
    add_unique(m_folders, std::move(resolved));
    return {};
}

Status FsScope::allow_file(const fs::path& file)
{
    auto resolved = TRY(resolve_path(file));
    std::unique_lock lock(m_mutex);
    add_unique(m_files, std::move(resolved));
    return {};
}

Result<fs::path> FsScope::check(const fs::path& path) const
{
    auto resolved = TRY(resolve_path(path));
    std::shared_lock lock(m_mutex);
    // A path is allowed when it lies inside any folder or equals a single file exactly; a file
    // entry admits nothing below it.
    bool allowed = std::ranges::any_of(m_folders, [&](const fs::path& folder) { return is_within(resolved, folder); })
                   || std::ranges::find(m_files, resolved) != m_files.end();
    if (!allowed)
        return failure(forbidden_path(path));
    return resolved;
}

}  // namespace vellomar::shell::plugins
