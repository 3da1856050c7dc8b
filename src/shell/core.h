#pragma once

// The shell without its window: the run time, the stores, the credential store, the page's
// file-system scope with the file-system plug-in, the plug-in host, the handle that the command
// bodies reach and the one map from every command's full name to what runs it. The window and the
// command-line harness each make one; nothing here needs GTK or a display.

#include "base/result.h"
#include "commands/app_handle.h"
#include "shell/command_call.h"
#include "shell/command_rows.h"
#include "shell/core_context.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugin_host.h"
#include "shell/plugins/credentials/credential_store.h"
#include "shell/plugins/fs/fs_scope.h"
#include "shell/runtime.h"
#include "shell/shell_app_handle.h"

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vellomar::shell {

class Core;

// One entry of a program's ordered list of plug-ins: the plug-in's name, known before anything is
// made, and how the plug-in is made once the core exists. An error stops the start-up.
struct PluginEntry {
    std::string_view name;
    std::function<Result<Plugin>(Core& core)> make;
};

// A row of the program's own commands; its body reaches the core's handle.
using ProgramRow = Row<commands::AppHandle>;

class Core {
public:
    // Makes the plug-ins in the order of `plugins`, enters their commands as
    // "plugin:<plug-in>|<command>", adds them to the host and starts them, then enters the
    // program's rows under their names, to run on the workers with the core's handle; of two rows
    // with one name the first is kept. The rows must outlive the core. `main_window_open` tells
    // whether window "main" exists (asked from any thread): the command bodies add folders to the
    // page's scope only while it does. Without it there is never a window.
    static Result<std::unique_ptr<Core>> create(CoreContext context, std::span<const PluginEntry> plugins,
                                                std::span<const ProgramRow> program,
                                                std::function<bool()> main_window_open = {});

    // The plug-ins that the core makes itself. The file-system plug-in opens the page's scope from
    // the capability's patterns.
    static PluginEntry store_entry();
    static PluginEntry fs_entry();
    static PluginEntry opener_entry();

    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const CoreContext& context() const { return m_context; }
    Runtime& runtime() { return m_runtime; }
    PluginHost& host() { return m_host; }
    StorePlugin& store() { return m_store; }
    commands::AppHandle& handle() { return m_handle; }
    // Nothing unless the file-system plug-in is in the list.
    plugins::FsScope* scope() { return m_scope.get(); }
    FsPlugin* fs() { return m_fs.get(); }

    // Hands a call to the command of its name. A "plugin:" name the capability does not allow is
    // refused as such, whether or not a plug-in has it; a name no command has gets
    // "Command <name> not found".
    void dispatch(CommandCall& call);

private:
    Core(CoreContext context, std::function<bool()> main_window_open);

    CoreContext m_context;
    Runtime m_runtime;
    plugins::SecretCredentialStore m_credentials;
    StorePlugin m_store;
    std::unique_ptr<plugins::FsScope> m_scope;
    std::unique_ptr<FsPlugin> m_fs;
    PluginHost m_host;
    ShellAppHandle m_handle;
    std::map<std::string, Command, std::less<>> m_commands;
};

}  // namespace vellomar::shell
