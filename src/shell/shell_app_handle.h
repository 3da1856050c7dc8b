#pragma once

// What the command bodies reach of the shell: the store plug-in's stores, the application data
// folder, the file-system scope of window "main" (when there is one), the credential store and
// the run time's blocking pool.

#include "commands/app_handle.h"
#include "shell/plugin_host.h"
#include "shell/plugins/store/file_store.h"
#include "shell/plugins/fs/fs_scope.h"
#include "shell/runtime.h"

#include <functional>

namespace vellomar::shell {

// The key-value store plug-in: one store per file name for the run, in the application data
// folder, each written again when the application exits if it changed since it was read.
class StorePlugin {
public:
    explicit StorePlugin(std::optional<std::filesystem::path> folder) : m_stores(std::move(folder)) {}

    plugins::StoreRegistry& stores() { return m_stores; }

    // The exit write; a failure, an exception included, is reported on standard error and goes no
    // further (the process ends anyway).
    void save_all();

    // No page command of the store is in use: the commands open their stores themselves.
    Plugin plugin();

private:
    plugins::StoreRegistry m_stores;
};

class ShellAppHandle final : public commands::AppHandle {
public:
    // `identifier` names the application data folder. `main_window_scope` gives the scope of
    // window "main", or nothing when that window does not exist (the command harness has none).
    ShellAppHandle(std::string_view identifier, StorePlugin& store, commands::CredentialStore& credentials,
                   Runtime& runtime, std::function<plugins::FsScope*()> main_window_scope)
        : m_identifier(identifier), m_store(store), m_credentials(credentials), m_runtime(runtime),
          m_main_window_scope(std::move(main_window_scope))
    {
    }

    Result<std::shared_ptr<commands::Store>> open_store(std::string_view file_name) override;
    std::optional<std::filesystem::path> app_data_dir() const override;
    std::optional<Status> allow_folder(const std::filesystem::path& folder) override;
    commands::CredentialStore& credentials() override { return m_credentials; }
    commands::Task<Status> run_blocking(std::function<void()> job) override
    {
        return m_runtime.run_blocking(std::move(job));
    }

private:
    std::string m_identifier;
    StorePlugin& m_store;
    commands::CredentialStore& m_credentials;
    Runtime& m_runtime;
    std::function<plugins::FsScope*()> m_main_window_scope;
};

}  // namespace vellomar::shell
