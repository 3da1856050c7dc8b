#pragma once

// The application context: everything the shell needs to open the window and serve the page,
// fixed at build time.

#include "config/manifest.h"
#include "shell/page/assets.h"
#include "shell/core_context.h"

#include <span>
#include <string_view>

namespace vellomar::shell {

struct AppContext {
    std::string_view product_name;
    std::string_view version;
    config::WindowConfig main_window;
    AssetTable assets;
    std::span<const EmbeddedAsset> window_icon;  // "/32x32.png", or empty
    CoreContext core;
};

// Assembles the context from the manifest and the embedded tables; reads nothing at run time.
AppContext build_app_context();

}  // namespace vellomar::shell
