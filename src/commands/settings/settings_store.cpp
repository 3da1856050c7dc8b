/*
 * Opens the settings store file through the app handle, prefixing any failure, and reads the
 * settings member from it.
 */
#include "commands/settings/settings_store.h"

namespace vellomar::commands {

Result<std::shared_ptr<Store>> open_settings_store(AppHandle& app)
{
    return prefixed("Failed to access store: ", app.open_store(settings_store_file));
}

Result<std::optional<json::Value>> read_stored_settings(AppHandle& app)
{
    auto store = TRY(open_settings_store(app));
    return store->get(settings_key);
}

}  // namespace vellomar::commands
