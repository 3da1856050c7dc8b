#pragma once

// Where the galleries live and how one is found.
//
// Every gallery is a folder directly under the local root folder holding metadata.json,
// originals/ and thumbnails/. The folder that belongs to an identifier is decided by the id and
// galleryId stored in its metadata.json, not by the folder's name.

#include "commands/app_handle.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellomar::commands::gallery {

inline constexpr std::string_view settings_store_file = ".vellomar.dat";

// The stored localRootFolder, exactly as stored (not checked, not normalised).
std::expected<std::filesystem::path, std::string> get_root_folder(AppHandle& app);

// The first folder, in the file system's listing order, whose metadata.json carries `wanted` as
// its id or else as its galleryId (exact bytes). A broken metadata.json met on the way ends the
// search with its error.
std::expected<std::filesystem::path, std::string> find_gallery_dir(const std::filesystem::path& root,
                                                                    std::string_view wanted);

// The first two steps of every command that addresses an existing gallery: the root folder, then
// the lookup.
inline std::expected<std::filesystem::path, std::string> locate_gallery(AppHandle& app, std::string_view id) {
    auto root = get_root_folder(app);
    if (!root)
        return root;
    return find_gallery_dir(*root, id);
}

}  // namespace vellomar::commands::gallery
