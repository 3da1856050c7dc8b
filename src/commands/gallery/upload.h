#pragma once

// Picture import: copies picture files into a gallery and makes their watermarked thumbnails.

#include "commands/app_handle.h"
#include "records/picture.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::commands::gallery {

// Imports the files in the order given: each is copied into originals/ under its own file name,
// then its thumbnail is made on the blocking pool from the source file. When the gallery has no
// cover yet, the first imported picture becomes it. Nothing is undone when a file fails.
std::expected<std::vector<records::Picture>, std::string> upload_pictures(AppHandle& app, std::string_view gallery_id,
                                                                          const std::vector<std::string>& file_paths);

}  // namespace vellomar::commands::gallery
