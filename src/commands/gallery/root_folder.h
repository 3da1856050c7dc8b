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
#include "commands/settings/settings_store.h"
#include "records/gallery.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vellomar::commands::gallery {

// The stored localRootFolder, exactly as stored (not checked, not normalised).
Result<std::filesystem::path> get_root_folder(AppHandle& app);

// The root folder opened for the listing; "Failed to read galleries folder: ..." when it cannot be.
Result<Folder> open_root_folder(const std::filesystem::path& root);

// Which folders under the root a walk looks into: every one, or only those the listing answers
// (no name beginning with ".", only UTF-8 names: the page could neither carry nor address others).
enum class Walk { Every, Listed };

// Visits each gallery under the root in the file system's listing order: a folder (not a link)
// holding metadata.json as itself, with its record as read. A folder that cannot be opened is
// passed over; a broken metadata.json ends the walk with its error. `visit` answers true to end
// the walk there.
Status walk_galleries(const Folder& root, Walk walk, const std::function<bool(Folder&, records::Gallery&)>& visit);

// A gallery found by its identifier, with the record that matched.
struct FoundGallery {
    Folder folder;
    records::Gallery record;
};

// The first folder, in the file system's listing order, whose metadata.json carries `wanted` as
// its id or else as its galleryId (exact bytes). A broken metadata.json met on the way ends the
// search with its error.
Result<FoundGallery> find_gallery(const Folder& root, std::string_view wanted);
Result<std::filesystem::path> find_gallery_dir(const std::filesystem::path& root, std::string_view wanted);

// The first steps of every command that addresses an existing gallery: the root folder, then the
// lookup of an identifier that holds no NUL. The record is the one read by the lookup; a command
// that rewrites it reads it again once it holds the gallery's lock.
struct LocatedGallery {
    Folder root;
    Folder gallery;
    records::Gallery record;
};
Result<LocatedGallery> locate_gallery_in_root(AppHandle& app, std::string_view id);
inline Result<Folder> locate_gallery(AppHandle& app, std::string_view id)
{
    auto located = TRY(locate_gallery_in_root(app, id));
    return std::move(located.gallery);
}

}  // namespace vellomar::commands::gallery
