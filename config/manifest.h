#pragma once

// The application manifest, fixed at build time: the product, the window "main", the bundle
// icons and the page's access rights to the shell's plug-ins.

#include <array>
#include <string_view>

namespace vellomar::config {

inline constexpr std::string_view product_name = "Vellomar";
inline constexpr std::string_view version = "0.1.0";
inline constexpr std::string_view program_name = "vellomar";
// Names the application data folder, so it must never change between releases.
inline constexpr std::string_view identifier = "com.brannock.vellomar";

struct WindowConfig {
    std::string_view label;
    std::string_view url;  // the start page, a path of the embedded files
    std::string_view title;
    int width = 0;  // the inner size at opening, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    // Everything else is the shell's default: created at start, shown and focused, decorated,
    // resizable, maximisable, placed by the system, storage kept between runs, zoom keys off.
};

inline constexpr WindowConfig main_window = {
    .label = "main",
    .url = "index.html",
    .title = "Vellomar - Gallery Manager",
    .width = 1200,
    .height = 800,
    .min_width = 800,
    .min_height = 600,
};

inline constexpr std::array<std::string_view, 5> bundle_icons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// The plug-in commands that the page of window "main" may call, as "<plug-in>|<command>". The
// program's own commands are not listed: the page may call each of them.
inline constexpr std::array<std::string_view, 31> allowed_plugin_commands = {
    "dialog|ask",
    "dialog|confirm",
    "dialog|message",
    "dialog|open",
    "dialog|save",
    "fs|exists",
    "fs|mkdir",
    "fs|open",
    "fs|read_dir",
    "fs|read_file",
    "fs|read_text_file",
    "fs|read_text_file_lines",
    "fs|read_text_file_lines_next",
    "fs|write",
    "fs|write_file",
    "opener|open_url",
    "opener|reveal_item_in_dir",
    "store|clear",
    "store|delete",
    "store|entries",
    "store|get",
    "store|get_store",
    "store|has",
    "store|keys",
    "store|length",
    "store|load",
    "store|reload",
    "store|reset",
    "store|save",
    "store|set",
    "store|values",
};

// The file-system scope at start (each base folder with everything below it); nothing is denied.
inline constexpr std::array<std::string_view, 6> fs_scope = {
    "$APPDATA/**", "$DOCUMENT/**", "$HOME/**", "$DESKTOP/**", "$DOWNLOAD/**", "$TEMP/**",
};

// The addresses the opener hands to the system.
inline constexpr std::array<std::string_view, 4> opener_schemes = {"mailto", "tel", "http", "https"};

}  // namespace vellomar::config
