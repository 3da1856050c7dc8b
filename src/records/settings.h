#pragma once

// The settings records and the one-key views of them.

#include "base/result.h"
#include "json/value.h"

#include <optional>
#include <string>

namespace vellomar::records {

struct OwnerConfig {
    std::string name;
    std::string company_name;
    std::string address;
    std::string email;
    std::string logo_path;
    std::string watermark_path;

    friend bool operator==(const OwnerConfig&, const OwnerConfig&) = default;
};

struct AppSettings {
    std::optional<std::string> api_key;
    std::optional<OwnerConfig> owner;
    std::optional<std::string> data_folder;
    std::optional<std::string> local_root_folder;
    std::optional<std::string> server_endpoint;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

Result<AppSettings> app_settings_from_json(const json::Value& value);
Result<OwnerConfig> owner_config_from_json(const json::Value& value);

// The record as a JSON value: an object with every key, none as null.
json::Value app_settings_to_value(const AppSettings& settings);
json::Value owner_config_to_value(const OwnerConfig& owner);

// The compact answer texts, keys in declaration order.
std::string app_settings_to_json(const AppSettings& settings);
std::string owner_config_to_json(const OwnerConfig& owner);

// Root-folder view: record "Settings" with the one key localRootFolder.
struct RootFolderView {
    std::optional<std::string> local_root_folder;
    friend bool operator==(const RootFolderView&, const RootFolderView&) = default;
};

// Inside the watermark view: record "OwnerConfig" with the one key watermarkPath.
struct WatermarkOwnerView {
    std::optional<std::string> watermark_path;
    friend bool operator==(const WatermarkOwnerView&, const WatermarkOwnerView&) = default;
};

// Watermark view: record "Settings" with the one key owner.
struct WatermarkView {
    std::optional<WatermarkOwnerView> owner;
    friend bool operator==(const WatermarkView&, const WatermarkView&) = default;
};

Result<RootFolderView> root_folder_view_from_json(const json::Value& value);
Result<WatermarkView> watermark_view_from_json(const json::Value& value);

}  // namespace vellomar::records
