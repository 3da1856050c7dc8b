#include "shell/shell_app_handle.h"

#include "shell/plugins/app_dirs.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace vellomar::shell {

void StorePlugin::save_all()
{
    // Nothing may escape the exit write: it runs as the process ends, where an exception aborts
    // it. A store whose write failed keeps its old file, written whole or not at all. The line is
    // put together without allocating, since running out of memory is the likely cause.
    try {
        if (auto saved = m_stores.save_all(); !saved)
            std::cerr << ("Failed to save the stores at exit: " + saved.error() + "\n") << std::flush;
    } catch (const std::exception& error) {
        std::fputs("Failed to save the stores at exit: ", stderr);
        std::fputs(error.what(), stderr);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    } catch (...) {
        std::fputs("Failed to save the stores at exit\n", stderr);
        std::fflush(stderr);
    }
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
