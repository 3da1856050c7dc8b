#pragma once

// The shell's plug-ins: started and ended in the order of registration, under the capability of
// the window, which names the "plugin:<plug-in>|<command>" calls the page may make. The core
// routes the calls; the capability is asked before any plug-in sees one.

#include "base/result.h"
#include "shell/command_call.h"

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell {

struct Plugin {
    std::string name;
    // By their names within the plug-in: "exists" for "plugin:fs|exists".
    std::map<std::string, Command, std::less<>> commands;
    // Run once when the application is built, in the order of registration; an error stops the
    // start-up.
    std::function<Status()> start;
    // Run once when the application exits, in the order of registration.
    std::function<void()> exit;
};

class PluginHost {
public:
    // `allowed`: the capability, as "<plug-in>|<command>" names.
    explicit PluginHost(std::span<const std::string_view> allowed);

    void add(Plugin plugin);
    std::vector<std::string> names() const;

    Status start_all();
    void exit_all();

    // Whether the capability allows a "plugin:" command.
    bool allows(std::string_view name) const;

private:
    std::set<std::string, std::less<>> m_allowed;
    std::vector<Plugin> m_plugins;
};

inline constexpr std::string_view plugin_prefix = "plugin:";

// "Command <name> not allowed for window main".
std::string command_not_allowed(std::string_view name);

}  // namespace vellomar::shell
