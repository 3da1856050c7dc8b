#include "commands/gallery/root_folder.h"

#include "commands/gallery/metadata.h"
#include "records/settings.h"


namespace vellomar::commands::gallery {

std::expected<std::filesystem::path, std::string> get_root_folder(AppHandle& app) {
    auto store = app.open_store(settings_store_file);
    if (!store)
        return std::unexpected("Failed to access store: " + store.error());
    std::optional<json::Value> settings = (*store)->get("settings");
    if (!settings)
        return std::unexpected(std::string("Settings not found"));
    // The one-key view, so that settings the full reader refuses still yield their root folder.
    auto view = records::root_folder_view_from_json(*settings);
    if (!view)
        return std::unexpected(std::string("Settings not found"));
    if (!view->local_root_folder)
        return std::unexpected(std::string("Local root folder not configured. Please set it in Settings."));
    // The system would take the path only up to the NUL.
    if (auto refused = nul_refusal("root folder", *view->local_root_folder))
        return std::unexpected(*refused);
    return std::filesystem::path(*view->local_root_folder);
}

std::expected<Folder, std::string> open_root_folder(const std::filesystem::path& root) {
    auto folder = Folder::open(root);
    if (!folder)
        return std::unexpected("Failed to read galleries folder: " + folder.error());
    return folder;
}

std::expected<Folder, std::string> find_gallery(const Folder& root, std::string_view wanted) {
    auto listing = DirectoryListing::open(root);
    if (!listing)
        return std::unexpected("Failed to read galleries folder: " + listing.error());
    while (true) {
        auto more = listing->next();
        if (!more)
            return std::unexpected("Failed to read directory entry: " + more.error());
        if (!*more)
            break;
        // Folders whose names begin with "." are searched too: only the listing skips them.
        if (!listing->is_directory())
            continue;
        auto dir = root.folder(listing->name());
        if (!dir || !has_metadata(*dir))
            continue;
        auto gallery = load_gallery(*dir);
        if (!gallery)
            return std::unexpected(gallery.error());
        if (gallery->id == wanted || gallery->gallery_id == wanted)
            return std::move(*dir);
    }
    return std::unexpected("Gallery not found: " + std::string(wanted));
}

std::expected<std::filesystem::path, std::string> find_gallery_dir(const std::filesystem::path& root,
                                                                    std::string_view wanted) {
    auto folder = open_root_folder(root);
    if (!folder)
        return std::unexpected(folder.error());
    auto found = find_gallery(*folder, wanted);
    if (!found)
        return std::unexpected(found.error());
    return std::filesystem::path(found->path());
}

std::expected<LocatedGallery, std::string> locate_gallery_in_root(AppHandle& app, std::string_view id) {
    auto root = get_root_folder(app);
    if (!root)
        return std::unexpected(root.error());
    if (auto refused = nul_refusal("gallery id", id))
        return std::unexpected(*refused);
    auto folder = open_root_folder(*root);
    if (!folder)
        return std::unexpected(folder.error());
    auto gallery = find_gallery(*folder, id);
    if (!gallery)
        return std::unexpected(gallery.error());
    return LocatedGallery{std::move(*folder), std::move(*gallery)};
}

}  // namespace vellomar::commands::gallery
