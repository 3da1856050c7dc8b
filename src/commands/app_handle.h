#pragma once

#include "base/result.h"
#include "commands/stores.h"
#include "commands/task.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::commands {

// What a command body may reach of the shell. The shell implements it; bodies know nothing of GTK.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    virtual Result<std::shared_ptr<Store>> open_store(std::string_view file_name) = 0;

    // The per-user application data folder; nothing when the system names none.
    virtual std::optional<std::filesystem::path> app_data_dir() const = 0;

    // Adds a folder and everything below it to the page's file access through the window "main".
    // Nothing when that window does not exist: then no folder is added.
    virtual std::optional<Status> allow_folder(const std::filesystem::path& folder) = 0;

    virtual CredentialStore& credentials() = 0;

    // Runs a job on the blocking-task pool; the awaiting command gives its worker up meanwhile. An
    // exception escaping the job comes back as the error, holding the exception's text.
    virtual Task<Status> run_blocking(std::function<void()> job) = 0;
};

}
