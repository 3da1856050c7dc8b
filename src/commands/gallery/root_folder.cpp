#include "commands/gallery/root_folder.h"

#include "commands/gallery/files.h"
#include "commands/gallery/metadata.h"
#include "records/settings.h"

#include <system_error>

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
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec);
    if (ec)
        return std::unexpected("Failed to read galleries folder: " + ec.message());
    for (const std::filesystem::directory_iterator end; it != end;) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code kind_error;
        // Folders whose names begin with "." are searched too: only the listing skips them.
        if (entry.is_directory(kind_error) && !kind_error && can_query(entry.path() / metadata_file_name)) {
            auto gallery = load_gallery(entry.path());
            if (!gallery)
                return std::unexpected(gallery.error());
            if (gallery->id == wanted || gallery->gallery_id == wanted)
                return entry.path();
        }
        it.increment(ec);
        if (ec)
            return std::unexpected("Failed to read directory entry: " + ec.message());
    }
    return std::unexpected("Gallery not found: " + std::string(wanted));
}

}  // namespace vellomar::commands::gallery
