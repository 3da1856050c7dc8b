#include "records/requests.h"

#include "records/schema.h"

namespace vellomar::records {

std::expected<CreateGalleryRequest, std::string> create_gallery_request_from_json(const json::Value& value)
{
    return detail::from_value<CreateGalleryRequest>(value);
}

std::expected<UpdateGalleryRequest, std::string> update_gallery_request_from_json(const json::Value& value)
{
    return detail::from_value<UpdateGalleryRequest>(value);
}

}  // namespace vellomar::records
