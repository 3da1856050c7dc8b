#pragma once

// What the toolkit-free core is made from, fixed at build time.

#include <span>
#include <string_view>

namespace vellomar::shell {

struct Capability {
    std::span<const std::string_view> plugin_commands;  // "<plug-in>|<command>"
    std::span<const std::string_view> fs_scope;         // "$NAME/**" patterns
    std::span<const std::string_view> opener_schemes;
};

struct CoreContext {
    // Names the application data folder and the credential store's schema.
    std::string_view identifier;
    Capability capability;
};

// The context from the manifest; reads nothing at run time.
CoreContext build_core_context();

}  // namespace vellomar::shell
