/*
 * Builds the windowless core and routes calls to it. create makes each plug-in through its entry.
 * It moves the plug-in's commands into one map under the prefixed "<plug-in>|<command>" name,
 * hands the rest to the host, and starts all plug-ins. Only then does it enter the program's rows.
 * dispatch checks the host's rights for prefixed names before it looks in the map, and answers
 * every refusal through the call's channel.
 */
#include "shell/core.h"

#include "shell/plugins/opener/opener_plugin.h"
#include "shell/plugins/app_dirs.h"

namespace vellomar::shell {

PluginEntry Core::store_entry()
{
    return {"store", [](Core& core) -> Result<Plugin> { return core.store().plugin(); }};
}

PluginEntry Core::fs_entry()
{
    return {"fs", [](Core& core) -> Result<Plugin> {
                const CoreContext& context = core.context();
                // The scope and the plug-in are stored in the core because scope(), fs() and the
                // handle's folder callback read them later. A failing pattern returns its error
                // and stops start-up.
                core.m_scope = TRY(plugins::FsScope::from_patterns(context.capability.fs_scope,
                                                                   plugins::BaseDirs::from_system(context.identifier)));
                core.m_fs = std::make_unique<FsPlugin>(*core.m_scope, core.m_runtime);
                return core.m_fs->plugin();
            }};
}

PluginEntry Core::opener_entry()
{
    return {"opener",
            [](Core& core) -> Result<Plugin> { return opener_plugin(core.context().capability.opener_schemes); }};
}

// The handle's callback reads m_scope at each call, not here, so it sees the scope that fs_entry
// creates after construction. Without main_window_open it answers nullptr.
Core::Core(CoreContext context, std::function<bool()> main_window_open)
    : m_context(context), m_credentials(context.identifier), m_store(plugins::app_data_dir(context.identifier)),
      m_host(context.capability.plugin_commands),
      m_handle(context.identifier, m_store, m_credentials, m_runtime,
               [this, open = std::move(main_window_open)]() -> plugins::FsScope* {
                   // Folders are added through the window "main": none while it does not exist.
                   return open && open() ? m_scope.get() : nullptr;
               })
{
}

Result<std::unique_ptr<Core>> Core::create(CoreContext context, std::span<const PluginEntry> plugins,
                                           std::span<const ProgramRow> program, std::function<bool()> main_window_open)
{
    // Plain new is used because the constructor is private and make_unique could not reach it.
    std::unique_ptr<Core> core(new Core(context, std::move(main_window_open)));
    for (const PluginEntry& entry : plugins) {
        // A failure reads, for example, "plug-in fs failed to start: <error>". The early return
        // destroys the partly built core.
        Plugin plugin = TRY(prefixed("plug-in " + std::string(entry.name) + " failed to start: ", entry.make(*core)));
        // The host keeps the start and exit steps; the commands go into the one map.
        for (auto& [name, command] : plugin.commands)
            core->m_commands.try_emplace(std::string(plugin_prefix) + plugin.name + "|" + name, std::move(command));
        // The moved-from commands are dropped, so the host receives the plug-in without its
        // command table.
        plugin.commands.clear();
        core->m_host.add(std::move(plugin));
    }
    // Starting happens only after every plug-in has been added; a failing start aborts create
    // before any program row is entered.
    TRY(core->m_host.start_all());
    commands::AppHandle& app = core->m_handle;
    for (const ProgramRow& row : program)
        core->m_commands.try_emplace(std::string(row.name), on_workers(core->m_runtime, app, row));
    return core;
}

void Core::dispatch(CommandCall& call)
{
    // The rights come before the lookup: a page must not learn which plug-in commands exist
    // beyond those it may call.
    if (call.name.starts_with(plugin_prefix) && !m_host.allows(call.name))
        return call.answer.reject(command_not_allowed(call.name));
    auto command = m_commands.find(call.name);
    if (command == m_commands.end())
        return call.answer.reject(command_not_found(call.name));
    command->second(call);
}

}  // namespace vellomar::shell
