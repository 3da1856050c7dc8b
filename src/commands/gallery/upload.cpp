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
    if (!view || !view->owner || !view->owner->watermark_path || view->owner->watermark_path->empty() ||
        has_nul(*view->owner->watermark_path))
        return nullptr;
    // Only a regular file: a FIFO would hold the import up and a device could be read without end.
    auto bytes = read_regular_file(view->owner->watermark_path->c_str());
    if (!bytes)
        return nullptr;
    auto watermark = imaging::decode_watermark(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!watermark)
        return nullptr;
    return std::make_shared<const imaging::Watermark>(std::move(*watermark));
}

// The file name an original is stored under: the path's last component. A path that names no
// file (empty, or ending in "/", "." or ".."), or that is not plain, is refused before anything
// is copied for it; so is a path holding a NUL, which the system would cut short.
std::expected<std::string, std::string> file_name_of(const std::string& source) {
    if (auto refused = nul_refusal("file path", source))
        return failure(std::move(*refused));
    std::string name = fs::path(source).filename().native();
    if (name.empty() || name == "." || name == "..")
        return failure("Invalid file path: \"" + source + "\" does not end in a file name");
    if (!is_plain_file_name(name))
        return failure(plain_file_name_refusal(name));
    return name;
}

// The path by which the encoder writes into `folder`: through the folder's descriptor where the
// system offers one, so that the folder the commands checked is the one written to.
std::string path_through(const Folder& folder, const std::string& name) {
    static const bool through_descriptors = ::access("/proc/self/fd", X_OK) == 0;
    if (!through_descriptors)
        return folder.path_of(name);
    return "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name;
}

// A save failure in the library's words: the refusals name their file themselves.
std::string cannot_create(const std::string& path, const std::string& error) {
    if (error.starts_with(link_refused("")) || error.starts_with(not_a_regular_file("")))
        return std::string(imaging::save_error_prefix) + error;
    return std::string(imaging::save_error_prefix) + "unable to create \"" + path + "\": " + error;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Writes the thumbnail under a temporary name and renames it into place, so that a failed save
// (a full disk, an encoder that refuses the picture) leaves no short thumbnail and keeps an older
// one whole. Errors begin with the save prefix.
std::expected<void, std::string> save_thumbnail(const imaging::Image& thumbnail, const Folder& thumbnails,
                                                const std::string& name) {
    const std::string shown_path = thumbnails.path_of(name);
    if (auto refused = refuse_replacing(thumbnails, name))
        return failure(cannot_create(shown_path, *refused));
    // The temporary name keeps the extension, which chooses the encoder.
    auto temporary = TemporaryFile::create(thumbnails, fs::path(name).extension().native());
    if (!temporary)
        return failure(cannot_create(shown_path, temporary.error()));
    const std::string through = path_through(thumbnails, temporary->name());
    auto saved = imaging::save_image(thumbnail, through);
    if (!saved) {
        // The library names the file it was given; the user knows the thumbnail's own name.
        std::string text = std::move(saved.error());
        replace_all(text, through, shown_path);
        return failure(std::move(text));
    }
    if (auto committed = temporary->commit(name); !committed)
        return failure(cannot_create(shown_path, committed.error()));
    return {};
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

    // Opened once, refusing a link in their place; their errors come at the step that needs them.
    const auto originals = dir->folder("originals");
    const auto thumbnails = dir->folder("thumbnails");
    const std::size_t base = originals ? static_cast<std::size_t>(count_entries(*originals).value_or(0)) : 0;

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

        if (!originals)
            return failure("Failed to copy file: " + originals.error());
        auto copied = copy_file_into(source.c_str(), *originals, *name);
        if (!copied)
            return failure("Failed to copy file: " + copied.error());

        // The thumbnail is made from the file the user chose, not from its copy.
        std::expected<void, std::string> made;
        auto joined = app.run_blocking([&] {
            auto thumbnail = imaging::make_thumbnail(source, watermark.get());
            if (!thumbnail)
                made = failure(std::move(thumbnail.error()));
            else if (!thumbnails)
                made = failure(cannot_create(dir->path_of("thumbnails") + "/" + *name, thumbnails.error()));
            else
                made = save_thumbnail(*thumbnail, *thumbnails, *name);
        });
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
        if (has_metadata(*dir)) {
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
