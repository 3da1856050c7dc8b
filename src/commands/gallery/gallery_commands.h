#pragma once

// The gallery library's command bodies. Each answers its value or one error text, which the
// command table passes to the page unchanged. Arguments arrive already read and typed.

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/task.h"
#include "records/gallery.h"
#include "records/picture.h"
#include "records/requests.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellomar::commands::gallery {

// Listing and reading.
Result<std::vector<records::Gallery>> get_galleries(AppHandle& app);
Result<records::GalleryWithPictures> get_gallery(AppHandle& app, std::string_view id);

// Creation, editing and deletion.
Result<records::Gallery> create_gallery(AppHandle& app, const records::CreateGalleryRequest& request);
Task<Result<records::Gallery>> update_gallery(AppHandle& app, std::string_view id,
                                              const records::UpdateGalleryRequest& request);
Task<Result<bool>> delete_gallery(AppHandle& app, std::string_view id);

// Pictures, cover and published marks. Each answers true or an error.
Task<Result<bool>> delete_picture(AppHandle& app, std::string_view gallery_id, std::string_view file_name);
Task<Result<bool>> set_gallery_thumbnail(AppHandle& app, std::string_view gallery_id, std::string_view picture_id,
                                         std::string_view picture_path);
Task<Result<bool>> mark_gallery_synced(AppHandle& app, std::string_view id);
Task<Result<bool>> mark_picture_synced(AppHandle& app, std::string_view gallery_id, std::string_view file_name);

// Picture numbering shared by the listing and the import: "<galleryId>_<n>" and n + 1 padded to
// at least four digits.
std::string picture_id(std::string_view gallery_id, std::size_t n);
std::string reference_number(std::size_t n);

}  // namespace vellomar::commands::gallery
