/*
 * Declares the create and update gallery requests, which have the same members and the same field
 * list in schema.h, and their readers from a parsed json::Value. Reading requires name, isPublic
 * and shouldSync; the optional members are not set when their keys are absent.
 */
#pragma once

// The gallery request records, read from the command bridge's parsed arguments.

#include "base/result.h"
#include "json/value.h"

#include <optional>
#include <string>

namespace vellomar::records {

struct CreateGalleryRequest {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> gallery_date;
    bool is_public = false;
    // password is read as text, whereas the written Gallery carries only hasPassword.
    std::optional<std::string> password;
    bool should_sync = false;
    std::optional<double> default_picture_price;

    friend bool operator==(const CreateGalleryRequest&, const CreateGalleryRequest&) = default;
};

struct UpdateGalleryRequest {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> gallery_date;
    bool is_public = false;
    std::optional<std::string> password;
    bool should_sync = false;
    std::optional<double> default_picture_price;

    friend bool operator==(const UpdateGalleryRequest&, const UpdateGalleryRequest&) = default;
};

Result<CreateGalleryRequest> create_gallery_request_from_json(const json::Value& value);
Result<UpdateGalleryRequest> update_gallery_request_from_json(const json::Value& value);

}  // namespace vellomar::records
