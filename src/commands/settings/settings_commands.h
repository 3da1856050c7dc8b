#pragma once

// The settings commands: the studio's settings in the store file, its access key in the
// system's credential store, and the imported watermark copy in the application data folder.

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/settings/settings_store.h"
#include "records/settings.h"

#include <cstddef>
#include <string>

namespace vellomar::commands {

// The longest access key that save_settings takes, in bytes; far above any real key.
inline constexpr std::size_t max_api_key_size = 64 * 1024;

// The stored settings with the access key from the credential store; opens the root folder and
// the application data folder to the page. Never writes the store file, never creates a folder.
Result<records::AppSettings> get_settings(AppHandle& app);

// Imports the watermark, moves the access key into the credential store and stores the rest.
// Answers the record as stored, with its own access key.
Result<records::AppSettings> save_settings(AppHandle& app, records::AppSettings settings);

// Answers null: the page picks folders through its own dialog.
Result<std::nullptr_t> select_folder();

}  // namespace vellomar::commands
