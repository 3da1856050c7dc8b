#pragma once

// The tables that the asset generator writes at build time (see embed_assets.cpp beside it). Each
// program links exactly one library that defines them: the page's files, or a test fixture's.

#include "shell/page/assets.h"

#include <span>

namespace vellomar::shell {

// The page's files, sorted by key.
std::span<const EmbeddedAsset> embedded_assets();

// The window icon (a PNG under the key "/32x32.png"); empty when the build had none.
std::span<const EmbeddedAsset> window_icon_assets();

}  // namespace vellomar::shell
