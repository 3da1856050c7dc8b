#include "commands/gallery/root_folder.h"

#include "commands/gallery/metadata.h"
#include "records/settings.h"


namespace vellomar::commands::gallery {

Result<std::filesystem::path> get_root_folder(AppHandle& app)
{
    auto store = TRY(prefixed("Failed to access store: ", app.open_store(settings_store_file)));
    std::optional<json::Value> settings = store->get("settings");
    if (!settings)
        return failure("Settings not found");
    // The one-key view, so that settings the full reader refuses still yield their root folder.
    auto view = records::root_folder_view_from_json(*settings);
    if (!view)
        return failure("Settings not found");
    if (!view->local_root_folder)
        return failure("Local root folder not configured. Please set it in Settings.");
    // The system would take the path only up to the NUL.
    if (auto refused = nul_refusal("root folder", *view->local_root_folder))
        return failure(std::move(*refused));
    return std::filesystem::path(*view->local_root_folder);
}

Result<Folder> open_root_folder(const std::filesystem::path& root)
{
    return prefixed("Failed to read galleries folder: ", Folder::open(root));
}

Result<Folder> find_gallery(const Folder& root, std::string_view wanted)
{
    auto listing = TRY(prefixed("Failed to read galleries folder: ", DirectoryListing::open(root)));
    while (true) {
        auto more = TRY(prefixed("Failed to read directory entry: ", listing.next()));
        if (!more)
            break;
        // Folders whose names begin with "." are searched too: only the listing skips them.
        if (!listing.is_directory())
            continue;
        auto dir = root.folder(listing.name());
        if (!dir || !has_metadata(*dir))
            continue;
        auto gallery = TRY(load_gallery(*dir));
        if (gallery.id == wanted || gallery.gallery_id == wanted)
            return std::move(*dir);
    }
    return failure("Gallery not found: " + std::string(wanted));
}

Result<std::filesystem::path> find_gallery_dir(const std::filesystem::path& root, std::string_view wanted)
{
    auto folder = TRY(open_root_folder(root));
    auto found = TRY(find_gallery(folder, wanted));
    return std::filesystem::path(found.path());
}

Result<LocatedGallery> locate_gallery_in_root(AppHandle& app, std::string_view id)
{
    auto root = TRY(get_root_folder(app));
    if (auto refused = nul_refusal("gallery id", id))
        return failure(std::move(*refused));
    auto folder = TRY(open_root_folder(root));
    auto gallery = TRY(find_gallery(folder, id));
    return LocatedGallery{std::move(folder), std::move(gallery)};
}

}  // namespace vellomar::commands::gallery
