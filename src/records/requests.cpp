/*
 * Reads the two gallery requests from a parsed json::Value, each through detail::from_value and
 * the one field list both share in schema.h.
 */
#include "records/requests.h"

#include "records/conversions.h"
#include "records/schema.h"

namespace vellomar::records {

Result<CreateGalleryRequest> create_gallery_request_from_json(const json::Value& value)
{
    return detail::from_value<CreateGalleryRequest>(value);
}

Result<UpdateGalleryRequest> update_gallery_request_from_json(const json::Value& value)
{
    return detail::from_value<UpdateGalleryRequest>(value);
}

}  // namespace vellomar::records
