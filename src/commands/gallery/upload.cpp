#include "commands/gallery/upload.h"

#include "commands/gallery/clock.h"
#include "commands/gallery/files.h"
#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/gallery_lock.h"
#include "commands/gallery/metadata.h"
#include "commands/gallery/root_folder.h"
#include "imaging/image.h"
#include "imaging/thumbnail.h"
#include "records/settings.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vellomar::commands::gallery {

namespace {

std::unexpected<std::string> failure(std::string text) {
    return std::unexpected(std::move(text));
}

// The owner's watermark, decoded once per import and read by every thumbnail job; none when the
// settings name no readable watermark file. No case here is an error.
std::shared_ptr<const imaging::Watermark> load_watermark(Store& store) {
    std::optional<json::Value> settings = store.get("settings");
    if (!settings)
        return nullptr;
    auto view = records::watermark_view_from_json(*settings);
    if (!view || !view->owner || !view->owner->watermark_path || view->owner->watermark_path->empty())
        return nullptr;
    auto bytes = read_file_bytes(view->owner->watermark_path->c_str());
    if (!bytes)
        return nullptr;
    auto watermark = imaging::decode_watermark(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!watermark)
        return nullptr;
    return std::make_shared<const imaging::Watermark>(std::move(*watermark));
}

// The file name an original is stored under: the path's last component. A path that names no
// file (empty, or ending in "/", "." or "..") is refused before anything is copied for it.
std::expected<std::string, std::string> file_name_of(const std::string& source) {
    std::string name = fs::path(source).filename().native();
    if (name.empty() || name == "." || name == "..")
        return failure("Invalid file path: \"" + source + "\" does not end in a file name");
    return name;
}

}  // namespace

std::expected<std::vector<records::Picture>, std::string> upload_pictures(AppHandle& app, std::string_view gallery_id,
                                                                          const std::vector<std::string>& file_paths) {
    auto dir = locate_gallery(app, gallery_id);
    if (!dir)
        return failure(dir.error());
    // Two imports into one gallery would count the same base number and hand out the same
    // picture numbers; the second waits for the first.
    GalleryLock import_lock = GalleryLock::acquire(*dir, GalleryLock::Scope::Import);

    const fs::path originals = *dir / "originals";
    const fs::path thumbnails = *dir / "thumbnails";
    const std::size_t base = static_cast<std::size_t>(count_entries(originals.c_str()).value_or(0));

    auto store = app.open_store(settings_store_file);
    if (!store)
        return failure("Failed to access store: " + store.error());
    const std::shared_ptr<const imaging::Watermark> watermark = load_watermark(**store);

    std::vector<records::Picture> pictures;
    pictures.reserve(file_paths.size());
    for (std::size_t i = 0; i < file_paths.size(); ++i) {
        const std::string& source = file_paths[i];
        const std::size_t n = base + i;
        auto name = file_name_of(source);
        if (!name)
            return failure(name.error());

        auto copied = copy_file_contents(source.c_str(), (originals / *name).c_str());
        if (!copied)
            return failure("Failed to copy file: " + copied.error());

        // The thumbnail is made from the file the user chose, not from its copy.
        const fs::path destination = thumbnails / *name;
        std::expected<void, std::string> made;
        auto joined = app.run_blocking([&] { made = imaging::generate_thumbnail(source, destination, watermark.get()); });
        if (!joined)
            return failure("Task join error: " + joined.error());
        if (!made)
            return failure("Thumbnail generation failed: " + made.error());

        records::Picture& picture = pictures.emplace_back();
        picture.id = picture_id(gallery_id, n);
        picture.reference_number = reference_number(n);
        picture.thumbnail_path = "thumbnails/" + *name;
        picture.original_file_name = std::move(*name);
        picture.upload_date = now_rfc3339();
        picture.synced_to_cloud = false;
    }

    if (!pictures.empty()) {
        GalleryLock metadata_lock = GalleryLock::acquire(*dir);
        if (can_query(metadata_path(dir->native()).c_str())) {
            auto gallery = load_gallery(*dir);
            if (!gallery)
                return failure(gallery.error());
            if (!gallery->thumbnail_url) {
                gallery->thumbnail_picture_id = pictures.front().id;
                gallery->thumbnail_url = pictures.front().thumbnail_path;
                auto stored = store_gallery(*dir, *gallery);
                if (!stored)
                    return failure(stored.error());
            }
        }
    }
    return pictures;
}

}  // namespace vellomar::commands::gallery
