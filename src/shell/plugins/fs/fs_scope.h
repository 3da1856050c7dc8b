#pragma once

#include "base/result.h"
#include "shell/plugins/app_dirs.h"

#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell::plugins {

// Makes a path absolute (against the working folder) and resolves ".", ".." and every symbolic
// link along it, the way the kernel would walk it. The part that does not exist yet is kept as
// written, below its deepest existing parent; a dangling link is followed to where it points,
// since creating a file through it would create the target.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// The refusal of a path outside the scope, naming the path as the caller gave it.
std::string forbidden_path(const std::filesystem::path& path);

// The set of places the page may touch: folders (each with everything below it) and single
// files (chosen in a dialog). Every place is stored resolved, and every path checked is resolved
// first, so neither a link nor a ".." step leads out. Safe to use from any thread.
class FsScope {
public:
    FsScope() = default;
    FsScope(const FsScope&) = delete;
    FsScope& operator=(const FsScope&) = delete;

    // Patterns of the form "$NAME/**" with NAME one of APPDATA, DOCUMENT, HOME, DESKTOP,
    // DOWNLOAD, TEMP. A base folder that the system does not name is left out.
    static Result<std::unique_ptr<FsScope>> from_patterns(std::span<const std::string_view> patterns,
                                                          const BaseDirs& dirs);

    // Allowing a place twice changes nothing. The place need not exist yet.
    Status allow_folder(const std::filesystem::path& folder);
    Status allow_file(const std::filesystem::path& file);

    // The resolved path when it lies in the scope (use it for the operation itself, so the path
    // checked is the path used); "forbidden path: <path>" otherwise.
    Result<std::filesystem::path> check(const std::filesystem::path& path) const;

private:
    mutable std::shared_mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
    std::vector<std::filesystem::path> m_files;
};

}  // namespace vellomar::shell::plugins
