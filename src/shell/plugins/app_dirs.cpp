/*
 * Resolves the folders the plug-ins work in: the application data folder from the XDG environment
 * variables, and home, documents, desktop, downloads and temporary folders from GLib. A folder
 * that no source yields stays empty, so callers must handle its absence.
 */
#include "shell/plugins/app_dirs.h"

#include <glib.h>

#include <cstdlib>

namespace vellomar::shell::plugins {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so an empty XDG_DATA_HOME falls back to HOME.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path path(value);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> glib_path(const char* value)
{
    // A null or empty GLib string becomes nothing rather than an empty path.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier)
{
    if (auto data_home = absolute_env("XDG_DATA_HOME"))
        return *data_home / identifier;
    if (auto home = absolute_env("HOME"))
        return *home / ".local" / "share" / identifier;
    return std::nullopt;
}

BaseDirs BaseDirs::from_system(std::string_view identifier)
{
    BaseDirs dirs;
    dirs.app_data = app_data_dir(identifier);
    dirs.home = glib_path(g_get_home_dir());
    // A configured special folder wins; otherwise the usual name below home, e.g. "/home/u" gives
    // "/home/u/Downloads"; without a home, nothing. This relies on dirs.home being assigned before
    // the first call.
    auto special = [&](GUserDirectory which, const char* fallback) -> std::optional<std::filesystem::path> {
        if (auto dir = glib_path(g_get_user_special_dir(which)))
            return dir;
        if (dirs.home)
            return *dirs.home / fallback;
        return std::nullopt;
    };
    dirs.document = special(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    dirs.desktop = special(G_USER_DIRECTORY_DESKTOP, "Desktop");
    dirs.download = special(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
    dirs.temp = glib_path(g_get_tmp_dir());
    return dirs;
}

}  // namespace vellomar::shell::plugins
