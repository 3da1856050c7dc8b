/*
 * Exposes the settings records' readers and writers, each forwarding to a generic helper with the
 * field lists from schema.h: from_value for parsed input, to_value for a json::Value, and
 * to_compact for text. The two views declare one key each, so they read through the same path as
 * the full records.
 */
#include "records/settings.h"

#include "records/conversions.h"
#include "records/schema.h"

namespace vellomar::records {

Result<AppSettings> app_settings_from_json(const json::Value& value) { return detail::from_value<AppSettings>(value); }

Result<OwnerConfig> owner_config_from_json(const json::Value& value) { return detail::from_value<OwnerConfig>(value); }

json::Value app_settings_to_value(const AppSettings& settings) { return detail::to_value(settings); }

json::Value owner_config_to_value(const OwnerConfig& owner) { return detail::to_value(owner); }

std::string app_settings_to_json(const AppSettings& settings) { return detail::to_compact(settings); }

std::string owner_config_to_json(const OwnerConfig& owner) { return detail::to_compact(owner); }

Result<RootFolderView> root_folder_view_from_json(const json::Value& value)
{
    return detail::from_value<RootFolderView>(value);
}

Result<WatermarkView> watermark_view_from_json(const json::Value& value)
{
    return detail::from_value<WatermarkView>(value);
}

}  // namespace vellomar::records
