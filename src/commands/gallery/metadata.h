#pragma once

// Reading and writing a gallery folder's metadata.json, with the commands' error texts.

#include "base/result.h"
#include "commands/gallery/files.h"
#include "records/gallery.h"

#include <string>

namespace vellomar::commands::gallery {

inline constexpr char metadata_file_name[] = "metadata.json";

// metadata.json exists in the folder, as itself: a link in its place does not make a gallery.
bool has_metadata(const Folder& gallery_dir);

// "Failed to read metadata: ..." or "Failed to parse metadata: ...".
Result<records::Gallery> load_gallery(const Folder& gallery_dir);

// Writes the indented record as the whole file, atomically; "Failed to write metadata: ...".
Status store_gallery(const Folder& gallery_dir, const records::Gallery& gallery);

}  // namespace vellomar::commands::gallery
