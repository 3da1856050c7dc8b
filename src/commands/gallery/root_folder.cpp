#include "commands/gallery/root_folder.h"

#include "commands/gallery/files.h"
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
    return std::filesystem::path(*view->local_root_folder);
}

std::expected<std::filesystem::path, std::string> find_gallery_dir(const std::filesystem::path& root,
                                                                    std::string_view wanted) {
    auto listing = DirectoryListing::open(root.c_str());
    if (!listing)
        return std::unexpected("Failed to read galleries folder: " + listing.error());
    std::string dir = root.native();
    const std::size_t prefix = dir.size() + 1;
    dir += '/';
    while (true) {
        auto more = listing->next();
        if (!more)
            return std::unexpected("Failed to read directory entry: " + more.error());
        if (!*more)
            break;
        // Folders whose names begin with "." are searched too: only the listing skips them.
        if (!listing->is_directory())
            continue;
        dir.resize(prefix);
        dir += listing->name();
        if (!can_query(metadata_path(dir).c_str()))
            continue;
        auto gallery = load_gallery(dir);
        if (!gallery)
            return std::unexpected(gallery.error());
        if (gallery->id == wanted || gallery->gallery_id == wanted)
            return std::filesystem::path(dir);
    }
    return std::unexpected("Gallery not found: " + std::string(wanted));
}

}  // namespace vellomar::commands::gallery
