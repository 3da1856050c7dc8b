#pragma once

// The application context: everything the shell needs to open the window and serve the page,
// fixed at build time.

#include "config/manifest.h"
#include "shell/assets.h"

#include <span>
#include <string_view>

namespace vellomar::shell {

struct Capability {
    std::span<const std::string_view> plugin_commands;  // "<plug-in>|<command>"
    std::span<const std::string_view> fs_scope;         // "$NAME/**" patterns
    std::span<const std::string_view> opener_schemes;
};

struct AppContext {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    config::WindowConfig main_window;
    AssetTable assets;
    std::span<const EmbeddedAsset> window_icon;  // "/32x32.png", or empty
    Capability capability;
};

// Assembles the context from the manifest and the embedded tables; reads nothing at run time.
AppContext build_app_context();

}  // namespace vellomar::shell
