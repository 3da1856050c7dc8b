#pragma once

// The file-system plug-in as the page calls it: "plugin:fs|exists", "mkdir", "read_dir",
// "read_text_file" through the command bridge, "read_file" and "write_file" through the byte
// channel (their bytes never travel as JSON). Every path is checked against the scope.

#include "base/result.h"
#include "shell/plugin_host.h"
#include "shell/plugins/fs/fs_scope.h"
#include "shell/runtime.h"
#include "base/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vellomar::shell {

class FsPlugin {
public:
    FsPlugin(plugins::FsScope& scope, Runtime& runtime) : m_scope(scope), m_runtime(runtime) {}

    plugins::FsScope& scope() { return m_scope; }

    // The plug-in's JSON commands, each run as a task on the run time's workers.
    Plugin plugin();

    // `plugin:fs|read_file` {path, within?, maxBytes?}: the file (a regular file only), opened for
    // reading as the scope allows; with `within` (a folder), only below that folder and through no
    // symbolic link below it; with `maxBytes`, refused (`file_too_large`) when it is larger. The
    // caller reads it (the page's web process, or the harness).
    Result<base::UniqueFd> open_for_reading(const json::Value& args) const;

    // `plugin:fs|write_file` {path} with its bytes: creates the file or replaces its content.
    Status write(const json::Value& args, std::span<const std::byte> bytes) const;

private:
    plugins::FsScope& m_scope;
    Runtime& m_runtime;
};

// The refusal of a file larger than the reader's bound; the page knows it by its beginning.
std::string file_too_large(std::uint64_t max_bytes, const std::filesystem::path& path);

// A path argument's value: a text without a NUL (the system would cut the path short there).
Result<std::filesystem::path> path_from_value(const json::Value& value);

// The `path` argument of a plug-in command (a text; relative paths count from the working
// folder, as the scope resolves them).
Result<std::filesystem::path> path_argument(std::string_view command, const json::Value& args);

}  // namespace vellomar::shell
