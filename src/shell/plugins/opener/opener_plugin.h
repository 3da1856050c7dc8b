#pragma once

// The opener plug-in: "plugin:opener|open_url" hands an address to the system's default handler
// when its scheme is one of the allowed ones.

#include "shell/plugin_host.h"

#include <span>
#include <string_view>

namespace vellomar::shell {

// `schemes` (lower case, without the colon) must outlive the plug-in.
Plugin opener_plugin(std::span<const std::string_view> schemes);

}  // namespace vellomar::shell
