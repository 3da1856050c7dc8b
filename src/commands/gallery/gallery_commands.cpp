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
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vellomar::commands::gallery {

namespace {

constexpr char originals_folder[] = "originals";
constexpr char thumbnails_folder[] = "thumbnails";
constexpr std::string_view thumbnail_prefix = "thumbnails/";

// Names that are not UTF-8 cannot travel in the page's JSON, and the page could not address the
// files behind them, so such entries are passed over.
bool usable_name(std::string_view name) { return is_valid_utf8(name); }

// Finds the gallery, then reads, changes and rewrites its record while holding its lock. A
// refusal of the other arguments is answered once the gallery is found, before anything is read.
template <typename Change>
Task<Result<bool>> rewrite_gallery(AppHandle& app, std::string_view id, Status refusal, Change change)
{
    auto dir = CO_TRY(locate_gallery(app, id));
    CO_TRY(std::move(refusal));
    GalleryLock lock = co_await GalleryLock::acquire(app, dir);
    auto gallery = CO_TRY(load_gallery(dir));
    change(gallery);
    CO_TRY(store_gallery(dir, gallery));
    co_return true;
}

// A cover path the page can only resolve inside the gallery folder: relative, and without a
// ".." step, counting a backslash as a separator as the page does.
bool stays_inside_gallery(std::string_view path)
{
    if (path.starts_with('/') || path.starts_with('\\'))
        return false;
    while (true) {
        const std::size_t end = path.find_first_of("/\\");
        if (path.substr(0, end) == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        path.remove_prefix(end + 1);
    }
}

// The gallery's originals or thumbnails folder when it exists, refused when a link or anything
// but a folder stands in its place.
Result<std::optional<Folder>> existing_folder(const Folder& gallery, const char* name)
{
    if (TRY(gallery.kind_or_error(name)) == EntryKind::Missing)
        return std::nullopt;
    return std::optional<Folder>(TRY(gallery.folder(name)));
}

// a + b in a string allocated at exactly its size (appending would round a short string's
// buffer up to twice the inline capacity).
std::string joined(std::string_view a, std::string_view b)
{
    std::string text(a.size() + b.size(), '\0');
    a.copy(text.data(), a.size());
    b.copy(text.data() + a.size(), b.size());
    return text;
}

// The gallery's published file names, asked once per listed picture. A published gallery can
// list thousands of names: an open-addressing table over views of the record's strings.
class NameSet {
public:
    explicit NameSet(const std::vector<std::string>& names)
    {
        if (names.size() <= 8) {
            m_few = &names;
            return;
        }
        std::size_t capacity = 16;
        while (capacity < names.size() * 2)
            capacity *= 2;
        m_slots.resize(capacity);
        for (const std::string& name : names) {
            std::size_t at = hash(name) & (capacity - 1);
            while (m_slots[at].data() != nullptr && m_slots[at] != name)
                at = (at + 1) & (capacity - 1);
            m_slots[at] = name;
        }
    }

    bool contains(std::string_view name) const
    {
        if (m_few != nullptr)
            return std::find(m_few->begin(), m_few->end(), name) != m_few->end();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash(name) & mask; m_slots[at].data() != nullptr; at = (at + 1) & mask)
            if (m_slots[at] == name)
                return true;
        return false;
    }

private:
    // Eight bytes at a time, each word mixed in with a multiplication.
    static std::size_t hash(std::string_view text)
    {
        constexpr std::uint64_t factor = 0x9e3779b97f4a7c15ULL;
        std::uint64_t h = text.size() * factor;
        auto mix = [&](std::uint64_t word) {
            h = (h ^ word) * factor;
            h ^= h >> 29;
        };
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            mix(word);
        }
        if (i < text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, text.size() - i);
            mix(word);
        }
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    const std::vector<std::string>* m_few = nullptr;
    // An empty slot has no data pointer; a stored empty name still has one.
    std::vector<std::string_view> m_slots;
};

}  // namespace

std::string picture_id(std::string_view gallery_id, std::size_t n)
{
    char digits[24];
    digits[0] = '_';
    auto end = std::to_chars(digits + 1, digits + sizeof digits, n).ptr;
    return joined(gallery_id, std::string_view(digits, end));
}

std::string reference_number(std::size_t n)
{
    char digits[24] = {'0', '0', '0'};
    // Written after three zeros, then the last four or more characters taken.
    auto end = std::to_chars(digits + 3, digits + sizeof digits, n + 1).ptr;
    auto length = static_cast<std::size_t>(end - digits);
    std::size_t first = length - 3 < 4 ? length - 4 : 3;
    return std::string(digits + first, end);
}

Result<std::vector<records::Gallery>> get_galleries(AppHandle& app)
{
    auto root = TRY(get_root_folder(app));
    auto root_dir = TRY(open_root_folder(root));

    std::vector<records::Gallery> galleries;
    TRY(walk_galleries(root_dir, Walk::Listed, [&](Folder& dir, records::Gallery& gallery) {
        // Missing: the stored count stays; not listable: 0.
        auto originals = existing_folder(dir, originals_folder);
        if (!originals)
            gallery.picture_count = 0;
        else if (*originals)
            gallery.picture_count = count_entries(**originals).value_or(0);
        galleries.push_back(std::move(gallery));
        return false;
    }));
    return galleries;
}

Result<records::GalleryWithPictures> get_gallery(AppHandle& app, std::string_view id)
{
    auto located = TRY(locate_gallery_in_root(app, id));
    const Folder& dir = located.gallery;

    records::GalleryWithPictures answer{std::move(located.record), {}};
    const records::Gallery& stored = answer.gallery;
    const NameSet synced(stored.synced_pictures);
    auto originals = TRY(prefixed("Failed to read originals folder: ", existing_folder(dir, originals_folder)));
    if (originals) {
        auto listing = TRY(prefixed("Failed to read originals folder: ", DirectoryListing::open(*originals)));
        // The names are gathered first so that the pictures are built in one allocation of the
        // right size: a gallery can hold tens of thousands of them.
        struct Listed {
            std::size_t n;
            std::size_t offset;
        };
        std::vector<Listed> files;
        std::string names;
        // Every entry uses up a position, also the ones that are skipped, but an import's
        // temporary file is no entry of the gallery: it is not counted either.
        for (std::size_t n = 0;;) {
            auto more = TRY(prefixed("Failed to read file entry: ", listing.next()));
            if (!more)
                break;
            std::string_view name = listing.name();
            if (is_temporary_name(name))
                continue;
            const std::size_t position = n++;
            if (!listing.is_regular_file() || !usable_name(name))
                continue;
            files.push_back({position, names.size()});
            names += name;
        }
        // An end mark: each name runs to the offset of the entry after it.
        files.push_back({0, names.size()});
        const std::string_view all_names = names;
        // Each picture is built in its place, its strings allocated at their exact sizes.
        answer.pictures.reserve(files.size() - 1);
        for (std::size_t i = 0; i + 1 < files.size(); ++i) {
            std::string_view name = all_names.substr(files[i].offset, files[i + 1].offset - files[i].offset);
            // Each picture carries its own reading of the clock.
            answer.pictures.emplace_back(picture_id(stored.gallery_id, files[i].n), reference_number(files[i].n),
                                         std::string(name), joined(thumbnail_prefix, name),
                                         stored.default_picture_price, now_rfc3339(), synced.contains(name));
        }
    }
    answer.gallery.picture_count = static_cast<std::int32_t>(answer.pictures.size());
    return answer;
}

Result<records::Gallery> create_gallery(AppHandle& app, const records::CreateGalleryRequest& request)
{
    auto root = TRY(get_root_folder(app));
    std::string id = new_gallery_id();
    fs::path dir = root / id;

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return failure("Failed to create gallery folder: " + ec.message());
    // From here on every folder is reached from the one above it without following a link.
    auto root_dir = TRY(prefixed("Failed to create gallery folder: ", Folder::open(root)));
    auto gallery_dir = TRY(prefixed("Failed to create gallery folder: ", root_dir.folder(id)));
    TRY(prefixed("Failed to create originals folder: ", gallery_dir.make_folder(originals_folder)));
    TRY(prefixed("Failed to create thumbnails folder: ", gallery_dir.make_folder(thumbnails_folder)));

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

    TRY(store_gallery(gallery_dir, gallery));
    return gallery;
}

Task<Result<records::Gallery>> update_gallery(AppHandle& app, std::string_view id,
                                              const records::UpdateGalleryRequest& request)
{
    records::Gallery updated;
    auto change = [&](records::Gallery& gallery) {
        gallery.name = request.name;
        gallery.description = request.description;
        gallery.gallery_date = request.gallery_date;
        gallery.is_public = request.is_public;
        gallery.has_password = request.password.has_value();
        gallery.should_sync = request.should_sync;
        gallery.default_picture_price = request.default_picture_price;
        updated = gallery;
    };
    auto rewrite = rewrite_gallery(app, id, Status(), change);
    auto done = co_await std::move(rewrite);
    CO_TRY(std::move(done));
    co_return updated;
}

Task<Result<bool>> delete_gallery(AppHandle& app, std::string_view id)
{
    auto located = CO_TRY(locate_gallery_in_root(app, id));
    const Folder& dir = located.gallery;
    // Waits for an import and a rewrite running now, which would put files into the folder being
    // emptied.
    GalleryLock import_lock = co_await GalleryLock::acquire(app, dir, GalleryLock::Scope::Import);
    GalleryLock lock = co_await GalleryLock::acquire(app, dir);
    // The record goes last: a delete that is killed or fails part-way leaves a gallery that is
    // still listed, which a second delete finishes.
    CO_TRY(prefixed("Failed to delete gallery folder: ", remove_contents(dir, metadata_file_name)));
    // A link put in the folder's place meanwhile is not a folder: removing it as one fails.
    const std::string name(dir.name());
    if (::unlinkat(located.root.fd(), name.c_str(), AT_REMOVEDIR) != 0)
        co_return failure("Failed to delete gallery folder: " + os_error_text(errno));
    co_return true;
}

Task<Result<bool>> delete_picture(AppHandle& app, std::string_view gallery_id, std::string_view file_name)
{
    auto dir = CO_TRY(locate_gallery(app, gallery_id));
    if (!is_plain_file_name(file_name))
        co_return failure(plain_file_name_refusal(file_name));

    // Both places are looked at before anything is removed, so that a link in either refuses the
    // whole deletion.
    constexpr std::string_view original_failure = "Failed to delete original file: ";
    constexpr std::string_view thumbnail_failure = "Failed to delete thumbnail file: ";
    auto originals = CO_TRY(prefixed(original_failure, existing_folder(dir, originals_folder)));
    auto thumbnails = CO_TRY(prefixed(thumbnail_failure, existing_folder(dir, thumbnails_folder)));
    struct Place {
        const std::optional<Folder>& folder;
        std::string_view failure;
    };
    const Place places[] = {{originals, original_failure}, {thumbnails, thumbnail_failure}};
    // Only a file that truly is not there counts as gone: one that cannot be looked at (a folder
    // without search permission) would stay, and come back as a picture whose thumbnail and marks
    // were removed.
    EntryKind kinds[std::size(places)] = {EntryKind::Missing, EntryKind::Missing};
    for (std::size_t i = 0; i < std::size(places); ++i) {
        if (!places[i].folder)
            continue;
        kinds[i] = CO_TRY(prefixed(places[i].failure, places[i].folder->kind_or_error(file_name)));
        if (kinds[i] == EntryKind::Link)
            co_return failure(std::string(places[i].failure) + link_refused(places[i].folder->path_of(file_name)));
    }

    // unlinkat without AT_REMOVEDIR: a folder standing under the picture's name is refused, not
    // emptied.
    const std::string name(file_name);
    for (std::size_t i = 0; i < std::size(places); ++i)
        if (kinds[i] != EntryKind::Missing && ::unlinkat(places[i].folder->fd(), name.c_str(), 0) != 0)
            co_return failure(std::string(places[i].failure) + os_error_text(errno));

    // Tidying the record is best effort: the files are gone whatever happens here.
    GalleryLock lock = co_await GalleryLock::acquire(app, dir);
    if (!has_metadata(dir))
        co_return true;
    auto gallery = load_gallery(dir);
    if (!gallery)
        co_return true;
    bool changed = false;
    auto synced = std::find(gallery->synced_pictures.begin(), gallery->synced_pictures.end(), file_name);
    if (synced != gallery->synced_pictures.end()) {
        gallery->synced_pictures.erase(synced);
        changed = true;
    }
    // A cover whose picture is gone is cleared, published or not, so that the next import can
    // choose a new one.
    if (gallery->thumbnail_url && *gallery->thumbnail_url == joined(thumbnail_prefix, file_name)) {
        gallery->thumbnail_url.reset();
        gallery->thumbnail_picture_id.reset();
        changed = true;
    }
    if (changed)
        (void)store_gallery(dir, *gallery);
    co_return true;
}

Task<Result<bool>> set_gallery_thumbnail(AppHandle& app, std::string_view gallery_id, std::string_view picture_id,
                                         std::string_view picture_path)
{
    Status refusal = nul_refusal("picture id", picture_id);
    if (refusal)
        refusal = nul_refusal("picture path", picture_path);
    if (refusal && !stays_inside_gallery(picture_path))
        refusal = failure("Invalid picture path: \"" + std::string(picture_path)
                          + "\" is absolute or leads out of the gallery folder");
    auto change = [&](records::Gallery& gallery) {
        gallery.thumbnail_picture_id = std::string(picture_id);
        gallery.thumbnail_url = std::string(picture_path);
        gallery.synced_to_cloud = false;
    };
    auto rewrite = rewrite_gallery(app, gallery_id, std::move(refusal), change);
    co_return co_await std::move(rewrite);
}

Task<Result<bool>> mark_gallery_synced(AppHandle& app, std::string_view id)
{
    auto change = [](records::Gallery& gallery) { gallery.synced_to_cloud = true; };
    auto rewrite = rewrite_gallery(app, id, Status(), change);
    co_return co_await std::move(rewrite);
}

Task<Result<bool>> mark_picture_synced(AppHandle& app, std::string_view gallery_id, std::string_view file_name)
{
    Status refusal;
    if (!is_plain_file_name(file_name))
        refusal = failure(plain_file_name_refusal(file_name));
    auto change = [&](records::Gallery& gallery) {
        auto& names = gallery.synced_pictures;
        if (std::find(names.begin(), names.end(), file_name) == names.end())
            names.emplace_back(file_name);
    };
    auto rewrite = rewrite_gallery(app, gallery_id, std::move(refusal), change);
    co_return co_await std::move(rewrite);
}

}  // namespace vellomar::commands::gallery
