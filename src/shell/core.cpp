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
                                           const InvokeHandlerFactory& handler, std::function<bool()> main_window_open)
{
    std::unique_ptr<Core> core(new Core(context, std::move(main_window_open)));
    for (const PluginEntry& entry : plugins) {
        Plugin plugin = TRY(prefixed("plug-in " + std::string(entry.name) + " failed to start: ", entry.make(*core)));
        core->m_host.add(std::move(plugin));
    }
    TRY(core->m_host.start_all());
    if (handler)
        core->m_handler = handler(core->m_runtime, core->m_handle);
    return core;
}

void Core::dispatch(CommandCall& call)
{
    if (call.name.starts_with(plugin_prefix)) {
        m_host.call(call);
        return;
    }
    if (!m_handler || !m_handler(call))
        call.answer.reject(command_not_found(call.name));
}

}  // namespace vellomar::shell
