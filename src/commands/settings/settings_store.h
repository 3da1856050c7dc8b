#pragma once

// Where the studio's settings are stored: one member of one store file, read by the settings
// commands and by the gallery commands (the root folder, the watermark).

#include "base/result.h"
#include "commands/app_handle.h"
#include "json/value.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vellomar::commands {

// The file name under which the settings store is opened, and the key that holds the record.
inline constexpr std::string_view settings_store_file = ".vellomar.dat";
inline constexpr std::string_view settings_key = "settings";

// The settings store; "Failed to access store: ..." when it cannot be opened.
Result<std::shared_ptr<Store>> open_settings_store(AppHandle& app);

// The settings as stored, not yet read as a record: nothing when the store holds none.
Result<std::optional<json::Value>> read_stored_settings(AppHandle& app);

}  // namespace vellomar::commands
