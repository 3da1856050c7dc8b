#include "commands/gallery/root_folder.h"

#include "commands/gallery/metadata.h"
#include "records/settings.h"

#include <optional>

namespace vellomar::commands::gallery {

Result<std::filesystem::path> get_root_folder(AppHandle& app)
{
    std::optional<json::Value> settings = TRY(read_stored_settings(app));
    if (!settings)
        return failure("Settings not found");
    // The one-key view, so that settings the full reader refuses still yield their root folder.
    auto view = records::root_folder_view_from_json(*settings);
    if (!view)
        return failure("Settings not found");
    if (!view->local_root_folder)
        return failure("Local root folder not configured. Please set it in Settings.");
    // The system would take the path only up to the NUL.
    TRY(nul_refusal("root folder", *view->local_root_folder));
    return std::filesystem::path(*view->local_root_folder);
}

Result<Folder> open_root_folder(const std::filesystem::path& root)
{
    return prefixed("Failed to read galleries folder: ", Folder::open(root));
}

Status walk_galleries(const Folder& root, Walk walk, const std::function<bool(Folder&, records::Gallery&)>& visit)
{
    auto listing = TRY(prefixed("Failed to read galleries folder: ", DirectoryListing::open(root)));
    while (true) {
        auto more = TRY(prefixed("Failed to read directory entry: ", listing.next()));
        if (!more)
            return {};
        // Cheap tests first: a skipped folder's metadata.json is never looked at, so a broken one
        // there does no harm.
        if (!listing.is_directory())
            continue;
        const std::string_view name = listing.name();
        if (walk == Walk::Listed && ((!name.empty() && name.front() == '.') || !is_valid_utf8(name)))
            continue;
        auto dir = root.folder(name);
        if (!dir || !has_metadata(*dir))
            continue;
        auto gallery = TRY(load_gallery(*dir));
        if (visit(*dir, gallery))
            return {};
    }
}

Result<FoundGallery> find_gallery(const Folder& root, std::string_view wanted)
{
    std::optional<FoundGallery> found;
    // Folders whose names begin with "." are searched too: only the listing skips them.
    TRY(walk_galleries(root, Walk::Every, [&](Folder& dir, records::Gallery& gallery) {
        if (gallery.id != wanted && gallery.gallery_id != wanted)
            return false;
        found.emplace(std::move(dir), std::move(gallery));
        return true;
    }));
    if (!found)
        return failure("Gallery not found: " + std::string(wanted));
    return std::move(*found);
}

Result<std::filesystem::path> find_gallery_dir(const std::filesystem::path& root, std::string_view wanted)
{
    auto folder = TRY(open_root_folder(root));
    auto found = TRY(find_gallery(folder, wanted));
    return std::filesystem::path(found.folder.path());
}

Result<LocatedGallery> locate_gallery_in_root(AppHandle& app, std::string_view id)
{
    auto root = TRY(get_root_folder(app));
    TRY(nul_refusal("gallery id", id));
    auto folder = TRY(open_root_folder(root));
    auto found = TRY(find_gallery(folder, id));
    return LocatedGallery{std::move(folder), std::move(found.folder), std::move(found.record)};
}

}  // namespace vellomar::commands::gallery
