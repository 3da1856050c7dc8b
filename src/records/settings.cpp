#include "records/settings.h"

#include "records/schema.h"

namespace vellomar::records {

std::expected<AppSettings, std::string> app_settings_from_json(const json::Value& value)
{
    return detail::from_value<AppSettings>(value);
}

std::expected<OwnerConfig, std::string> owner_config_from_json(const json::Value& value)
{
    return detail::from_value<OwnerConfig>(value);
}

json::Value app_settings_to_value(const AppSettings& settings) { return detail::to_value(settings); }

json::Value owner_config_to_value(const OwnerConfig& owner) { return detail::to_value(owner); }

std::string app_settings_to_json(const AppSettings& settings) { return detail::to_compact(settings); }

std::string owner_config_to_json(const OwnerConfig& owner) { return detail::to_compact(owner); }

std::expected<RootFolderView, std::string> root_folder_view_from_json(const json::Value& value)
{
    return detail::from_value<RootFolderView>(value);
}

std::expected<WatermarkView, std::string> watermark_view_from_json(const json::Value& value)
{
    return detail::from_value<WatermarkView>(value);
}

}  // namespace vellomar::records
