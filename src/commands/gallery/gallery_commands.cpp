#include "commands/gallery/gallery_commands.h"

#include "commands/gallery/clock.h"
#include "commands/gallery/files.h"
#include "commands/gallery/gallery_lock.h"
#include "commands/gallery/identifiers.h"
#include "commands/gallery/metadata.h"
#include "commands/gallery/root_folder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vellomar::commands::gallery {

namespace {

constexpr char originals_folder[] = "originals";
constexpr char thumbnails_folder[] = "thumbnails";

std::unexpected<std::string> failure(std::string text) {
    return std::unexpected(std::move(text));
}

// Names that are not UTF-8 cannot travel in the page's JSON, and the page could not address the
// files behind them, so such entries are passed over.
bool usable_name(std::string_view name) {
    return is_valid_utf8(name);
}

// Finds the gallery, then reads, changes and rewrites its record while holding its lock.
template <typename Change>
std::expected<bool, std::string> rewrite_gallery(AppHandle& app, std::string_view id, Change change) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());
    auto dir = find_gallery_dir(*root, id);
    if (!dir)
        return failure(dir.error());
    GalleryLock lock = GalleryLock::acquire(*dir);
    auto gallery = load_gallery(*dir);
    if (!gallery)
        return failure(gallery.error());
    change(*gallery);
    auto stored = store_gallery(*dir, *gallery);
    if (!stored)
        return failure(stored.error());
    return true;
}

// A name that stays inside originals/ and thumbnails/ when joined to them.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

std::string picture_id(std::string_view gallery_id, std::size_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::string id;
    id.reserve(gallery_id.size() + 1 + static_cast<std::size_t>(end - digits));
    id.append(gallery_id);
    id.push_back('_');
    id.append(digits, end);
    return id;
}

std::string reference_number(std::size_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n + 1).ptr;
    auto length = static_cast<std::size_t>(end - digits);
    std::string text(length < 4 ? 4 - length : 0, '0');
    text.append(digits, end);
    return text;
}

std::expected<std::vector<records::Gallery>, std::string> get_galleries(AppHandle& app) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());

    auto listing = DirectoryListing::open(root->c_str());
    if (!listing)
        return failure("Failed to read galleries folder: " + listing.error());

    std::vector<records::Gallery> galleries;
    std::string dir = root->native();
    const std::size_t prefix = dir.size() + 1;
    dir += '/';
    while (true) {
        auto more = listing->next();
        if (!more)
            return failure("Failed to read directory entry: " + more.error());
        if (!*more)
            break;
        // Cheap tests first: a skipped folder's metadata.json is never looked at, so a broken one
        // there does no harm.
        if (!listing->is_directory())
            continue;
        std::string_view name = listing->name();
        if ((!name.empty() && name.front() == '.') || !usable_name(name))
            continue;
        dir.resize(prefix);
        dir += name;
        if (!can_query(metadata_path(dir).c_str()))
            continue;
        auto gallery = load_gallery(dir);
        if (!gallery)
            return failure(gallery.error());
        std::string originals = dir + "/" + originals_folder;
        if (can_query(originals.c_str()))
            gallery->picture_count = count_entries(originals.c_str()).value_or(0);
        galleries.push_back(std::move(*gallery));
    }
    return galleries;
}

std::expected<records::GalleryWithPictures, std::string> get_gallery(AppHandle& app, std::string_view id) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());
    auto dir = find_gallery_dir(*root, id);
    if (!dir)
        return failure(dir.error());
    auto gallery = load_gallery(*dir);
    if (!gallery)
        return failure(gallery.error());

    records::GalleryWithPictures answer{std::move(*gallery), {}};
    const records::Gallery& stored = answer.gallery;
    // A published gallery can list thousands of names; each picture is looked up once.
    const std::unordered_set<std::string_view> synced(stored.synced_pictures.begin(), stored.synced_pictures.end());
    auto is_synced = [&](std::string_view name) {
        if (stored.synced_pictures.size() <= 8)
            return std::find(stored.synced_pictures.begin(), stored.synced_pictures.end(), name) !=
                   stored.synced_pictures.end();
        return synced.contains(name);
    };
    std::string originals = dir->native() + "/" + originals_folder;
    if (can_query(originals.c_str())) {
        auto listing = DirectoryListing::open(originals.c_str());
        if (!listing)
            return failure("Failed to read originals folder: " + listing.error());
        // The names are gathered first so that the pictures are built in one allocation of the
        // right size: a gallery can hold tens of thousands of them.
        struct Listed {
            std::size_t n;
            std::size_t offset;
            std::size_t length;
        };
        std::vector<Listed> files;
        std::string names;
        // Every entry uses up a position, also the ones that are skipped.
        for (std::size_t n = 0;; ++n) {
            auto more = listing->next();
            if (!more)
                return failure("Failed to read file entry: " + more.error());
            if (!*more)
                break;
            std::string_view name = listing->name();
            if (!listing->is_regular_file() || !usable_name(name))
                continue;
            files.push_back({n, names.size(), name.size()});
            names += name;
        }
        answer.pictures.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::string_view name = std::string_view(names).substr(files[i].offset, files[i].length);
            records::Picture& picture = answer.pictures[i];
            picture.id = picture_id(stored.gallery_id, files[i].n);
            picture.reference_number = reference_number(files[i].n);
            picture.original_file_name = name;
            picture.thumbnail_path.reserve(sizeof thumbnails_folder + name.size());
            picture.thumbnail_path += thumbnails_folder;
            picture.thumbnail_path += '/';
            picture.thumbnail_path += name;
            picture.price = stored.default_picture_price;
            picture.upload_date = now_rfc3339();
            picture.synced_to_cloud = is_synced(name);
        }
    }
    answer.gallery.picture_count = static_cast<std::int32_t>(answer.pictures.size());
    return answer;
}

std::expected<records::Gallery, std::string> create_gallery(AppHandle& app, const records::CreateGalleryRequest& request) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());
    std::string id = new_gallery_id();
    fs::path dir = *root / id;

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return failure("Failed to create gallery folder: " + ec.message());
    fs::create_directories(dir / originals_folder, ec);
    if (ec)
        return failure("Failed to create originals folder: " + ec.message());
    fs::create_directories(dir / thumbnails_folder, ec);
    if (ec)
        return failure("Failed to create thumbnails folder: " + ec.message());

    records::Gallery gallery;
    gallery.id = id;
    gallery.gallery_id = id;
    gallery.name = request.name;
    gallery.description = request.description;
    gallery.gallery_date = request.gallery_date;
    gallery.is_public = request.is_public;
    gallery.has_password = request.password.has_value();
    gallery.created_at = now_rfc3339();
    gallery.picture_count = 0;
    gallery.default_picture_price = request.default_picture_price;
    gallery.synced_to_cloud = false;
    gallery.should_sync = request.should_sync;

    auto stored = store_gallery(dir, gallery);
    if (!stored)
        return failure(stored.error());
    return gallery;
}

std::expected<records::Gallery, std::string> update_gallery(AppHandle& app, std::string_view id,
                                                            const records::UpdateGalleryRequest& request) {
    records::Gallery updated;
    auto done = rewrite_gallery(app, id, [&](records::Gallery& gallery) {
        gallery.name = request.name;
        gallery.description = request.description;
        gallery.gallery_date = request.gallery_date;
        gallery.is_public = request.is_public;
        gallery.has_password = request.password.has_value();
        gallery.should_sync = request.should_sync;
        gallery.default_picture_price = request.default_picture_price;
        updated = gallery;
    });
    if (!done)
        return failure(done.error());
    return updated;
}

std::expected<bool, std::string> delete_gallery(AppHandle& app, std::string_view id) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());
    auto dir = find_gallery_dir(*root, id);
    if (!dir)
        return failure(dir.error());
    // A rewrite running now would put a temporary file into the folder being emptied.
    GalleryLock lock = GalleryLock::acquire(*dir);
    std::error_code ec;
    fs::remove_all(*dir, ec);
    if (ec)
        return failure("Failed to delete gallery folder: " + ec.message());
    return true;
}

std::expected<bool, std::string> delete_picture(AppHandle& app, std::string_view gallery_id, std::string_view file_name) {
    auto root = get_root_folder(app);
    if (!root)
        return failure(root.error());
    auto dir = find_gallery_dir(*root, gallery_id);
    if (!dir)
        return failure(dir.error());
    if (!is_plain_file_name(file_name))
        return failure("Invalid file name: \"" + std::string(file_name) +
                       "\" is not a plain file name (empty, \".\", \"..\", or holding \"/\", \"\\\", \":\" or a NUL)");

    // unlink, not remove: a folder standing under the picture's name is refused, not emptied.
    fs::path original = *dir / originals_folder / file_name;
    if (can_query(original) && ::unlink(original.c_str()) != 0)
        return failure("Failed to delete original file: " + os_error_text(errno));
    fs::path thumbnail = *dir / thumbnails_folder / file_name;
    if (can_query(thumbnail) && ::unlink(thumbnail.c_str()) != 0)
        return failure("Failed to delete thumbnail file: " + os_error_text(errno));

    // Tidying the record is best effort: the files are gone whatever happens here.
    GalleryLock lock = GalleryLock::acquire(*dir);
    if (!can_query(*dir / metadata_file_name))
        return true;
    auto gallery = load_gallery(*dir);
    if (!gallery)
        return true;
    bool changed = false;
    auto synced = std::find(gallery->synced_pictures.begin(), gallery->synced_pictures.end(), file_name);
    if (synced != gallery->synced_pictures.end()) {
        gallery->synced_pictures.erase(synced);
        changed = true;
    }
    // A cover whose picture is gone is cleared, published or not, so that the next import can
    // choose a new one.
    if (gallery->thumbnail_url && *gallery->thumbnail_url == std::string(thumbnails_folder) + "/" + std::string(file_name)) {
        gallery->thumbnail_url.reset();
        gallery->thumbnail_picture_id.reset();
        changed = true;
    }
    if (changed)
        (void)store_gallery(*dir, *gallery);
    return true;
}

std::expected<bool, std::string> set_gallery_thumbnail(AppHandle& app, std::string_view gallery_id,
                                                       std::string_view picture_id, std::string_view picture_path) {
    return rewrite_gallery(app, gallery_id, [&](records::Gallery& gallery) {
        gallery.thumbnail_picture_id = std::string(picture_id);
        gallery.thumbnail_url = std::string(picture_path);
        gallery.synced_to_cloud = false;
    });
}

std::expected<bool, std::string> mark_gallery_synced(AppHandle& app, std::string_view id) {
    return rewrite_gallery(app, id, [](records::Gallery& gallery) { gallery.synced_to_cloud = true; });
}

std::expected<bool, std::string> mark_picture_synced(AppHandle& app, std::string_view gallery_id, std::string_view file_name) {
    return rewrite_gallery(app, gallery_id, [&](records::Gallery& gallery) {
        auto& names = gallery.synced_pictures;
        if (std::find(names.begin(), names.end(), file_name) == names.end())
            names.emplace_back(file_name);
    });
}

}  // namespace vellomar::commands::gallery
