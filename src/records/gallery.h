#pragma once

// The Gallery record: the content of metadata.json and the gallery commands' answer.

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::records {

struct Gallery {
    std::string id;
    std::string gallery_id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> gallery_date;
    bool is_public = false;
    bool has_password = false;
    std::string created_at;
    std::int32_t picture_count = 0;
    std::optional<double> default_picture_price;
    bool synced_to_cloud = false;
    std::optional<std::string> thumbnail_picture_id;
    std::optional<std::string> thumbnail_url;
    bool should_sync = false;
    std::vector<std::string> synced_pictures;

    friend bool operator==(const Gallery&, const Gallery&) = default;
};

// The indented form: the whole content of metadata.json.
std::string gallery_to_pretty_json(const Gallery& gallery);
// The compact answer form.
std::string gallery_to_json(const Gallery& gallery);
// A list of galleries in the compact form: "[" + forms separated by "," + "]".
std::string galleries_to_json(const std::vector<Gallery>& galleries);

// Reads a metadata.json text. Errors end with " at line L column C".
Result<Gallery> gallery_from_json(std::string_view text);

}  // namespace vellomar::records
