#pragma once

// Reading and writing a gallery folder's metadata.json, with the commands' error texts.

#include "records/gallery.h"

#include <expected>
#include <filesystem>
#include <string>

namespace vellomar::commands::gallery {

inline constexpr char metadata_file_name[] = "metadata.json";

// gallery_dir + "/metadata.json", without building a path object.
std::string metadata_path(const std::string& gallery_dir);

// "Failed to read metadata: ..." or "Failed to parse metadata: ...".
std::expected<records::Gallery, std::string> load_gallery(const std::string& gallery_dir);
inline std::expected<records::Gallery, std::string> load_gallery(const std::filesystem::path& gallery_dir) {
    return load_gallery(gallery_dir.native());
}

// Writes the indented record as the whole file, atomically; "Failed to write metadata: ...".
std::expected<void, std::string> store_gallery(const std::filesystem::path& gallery_dir,
                                               const records::Gallery& gallery);

}  // namespace vellomar::commands::gallery
