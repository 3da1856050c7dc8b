#pragma once

// Where the galleries live and how one is found.
//
// Every gallery is a folder directly under the local root folder holding metadata.json,
// originals/ and thumbnails/. The folder that belongs to an identifier is decided by the id and
// galleryId stored in its metadata.json, not by the folder's name. A link under the root folder
// is not a gallery, however it looks through the link.

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/gallery/files.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vellomar::commands::gallery {

inline constexpr std::string_view settings_store_file = ".vellomar.dat";

// The stored localRootFolder, exactly as stored (not checked, not normalised).
Result<std::filesystem::path> get_root_folder(AppHandle& app);

// The root folder opened for the listing; "Failed to read galleries folder: ..." when it cannot be.
Result<Folder> open_root_folder(const std::filesystem::path& root);

// The first folder, in the file system's listing order, whose metadata.json carries `wanted` as
// its id or else as its galleryId (exact bytes). A broken metadata.json met on the way ends the
// search with its error.
Result<Folder> find_gallery(const Folder& root, std::string_view wanted);
Result<std::filesystem::path> find_gallery_dir(const std::filesystem::path& root, std::string_view wanted);

// The first steps of every command that addresses an existing gallery: the root folder, then the
// lookup of an identifier that holds no NUL.
struct LocatedGallery {
    Folder root;
    Folder gallery;
};
Result<LocatedGallery> locate_gallery_in_root(AppHandle& app, std::string_view id);
inline Result<Folder> locate_gallery(AppHandle& app, std::string_view id)
{
    auto located = TRY(locate_gallery_in_root(app, id));
    return std::move(located.gallery);
}

}  // namespace vellomar::commands::gallery
