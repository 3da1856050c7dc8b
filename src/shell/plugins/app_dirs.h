#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellomar::shell::plugins {

// `$XDG_DATA_HOME` (or `~/.local/share` when it is unset, empty or not absolute) joined with the
// application's identifier. Nothing when neither gives an absolute folder. Read from the
// environment on every call, so tests can point it elsewhere.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);

// The folders that the file-system scope's patterns name, resolved once at start.
struct BaseDirs {
    std::optional<std::filesystem::path> app_data;
    std::optional<std::filesystem::path> document;
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> desktop;
    std::optional<std::filesystem::path> download;
    std::optional<std::filesystem::path> temp;

    // The user's folders as GLib names them (the XDG user-dirs), falling back to the usual
    // names below the home folder when the user has none configured; the application data
    // folder of the application `identifier`.
    static BaseDirs from_system(std::string_view identifier);
};

}  // namespace vellomar::shell::plugins
