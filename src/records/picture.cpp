/*
 * Writes a picture, a list of pictures, and a gallery with its pictures as compact JSON text, each
 * through detail::to_compact and the field lists in schema.h.
 */
#include "records/picture.h"

#include "records/conversions.h"
#include "records/schema.h"

namespace vellomar::records {

std::string picture_to_json(const Picture& picture) { return detail::to_compact(picture); }

std::string pictures_to_json(const std::vector<Picture>& pictures) { return detail::to_compact(pictures); }

std::string gallery_with_pictures_to_json(const GalleryWithPictures& gallery) { return detail::to_compact(gallery); }

}  // namespace vellomar::records
