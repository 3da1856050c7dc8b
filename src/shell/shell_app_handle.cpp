#include "shell/shell_app_handle.h"

#include "shell/plugins/app_dirs.h"

#include <iostream>

namespace vellomar::shell {

void StorePlugin::save_all()
{
    if (auto saved = m_stores.save_all(); !saved)
        std::cerr << ("Failed to save the stores at exit: " + saved.error() + "\n") << std::flush;
}

Plugin StorePlugin::plugin()
{
    return Plugin{.name = "store", .commands = {}, .start = {}, .exit = [this] { save_all(); }};
}

Result<std::shared_ptr<commands::Store>> ShellAppHandle::open_store(std::string_view file_name)
{
    auto store = TRY(m_store.stores().open(file_name));
    return std::shared_ptr<commands::Store>(std::move(store));
}

std::optional<std::filesystem::path> ShellAppHandle::app_data_dir() const
{
    return plugins::app_data_dir(m_identifier);
}

std::optional<Status> ShellAppHandle::allow_folder(const std::filesystem::path& folder)
{
    plugins::FsScope* scope = m_main_window_scope ? m_main_window_scope() : nullptr;
    if (!scope)
        return std::nullopt;
    return scope->allow_folder(folder);
}

}  // namespace vellomar::shell
