/*
 * Keeps the registered plug-ins in a vector, runs their start and exit hooks in registration
 * order, and checks "plugin:" command names against the capability set given at construction.
 */
#include "shell/plugin_host.h"

namespace vellomar::shell {

PluginHost::PluginHost(std::span<const std::string_view> allowed) : m_allowed(allowed.begin(), allowed.end()) {}

void PluginHost::add(Plugin plugin) { m_plugins.push_back(std::move(plugin)); }

std::vector<std::string> PluginHost::names() const
{
    std::vector<std::string> names;
    for (const auto& plugin : m_plugins)
        names.push_back(plugin.name);
    return names;
}

Status PluginHost::start_all()
{
    for (const auto& plugin : m_plugins) {
        if (!plugin.start)
            continue;
        // The first start that fails ends the loop and returns its error with the plug-in's name
        // in front, so later plug-ins do not start.
        TRY(prefixed("plug-in " + plugin.name + " failed to start: ", plugin.start()));
    }
    return {};
}

void PluginHost::exit_all()
{
    // Unlike start_all, this runs every exit hook that is set.
    for (const auto& plugin : m_plugins) {
        if (plugin.exit)
            plugin.exit();
    }
}

std::string command_not_allowed(std::string_view name)
{
    return "Command " + std::string(name) + " not allowed for window main";
}

bool PluginHost::allows(std::string_view name) const
{
    // Example: "plugin:fs|exists" loses its prefix and is looked up as "fs|exists"; a name without
    // the prefix is never allowed.
    return name.starts_with(plugin_prefix) && m_allowed.contains(name.substr(plugin_prefix.size()));
}

}  // namespace vellomar::shell
