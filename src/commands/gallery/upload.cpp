#include "commands/gallery/upload.h"

#include "commands/ahead.h"
#include "commands/gallery/clock.h"
#include "commands/gallery/files.h"
#include "commands/gallery/gallery_commands.h"
#include "commands/gallery/gallery_lock.h"
#include "commands/gallery/metadata.h"
#include "commands/gallery/root_folder.h"
#include "commands/settings/settings_store.h"
#include "commands/task.h"
#include "imaging/image.h"
#include "imaging/thumbnail.h"
#include "records/settings.h"

#include <algorithm>
#include <asio/this_coro.hpp>
#include <functional>
#include <mutex>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vellomar::commands::gallery {

namespace {

// The owner's watermark, decoded once per import and read by every thumbnail job; none when the
// settings name no readable watermark file. No case here is an error.
std::shared_ptr<const imaging::Watermark> load_watermark(const std::optional<json::Value>& settings)
{
    if (!settings)
        return nullptr;
    auto view = records::watermark_view_from_json(*settings);
    if (!view || !view->owner || !view->owner->watermark_path || view->owner->watermark_path->empty()
        || has_nul(*view->owner->watermark_path))
        return nullptr;
    // Only a regular file: a FIFO would hold the import up and a device could be read without end.
    auto bytes = read_regular_file(view->owner->watermark_path->c_str());
    if (!bytes)
        return nullptr;
    auto watermark =
        imaging::decode_watermark(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!watermark)
        return nullptr;
    return std::make_shared<const imaging::Watermark>(std::move(*watermark));
}

// The file name an original is stored under: the path's last component. A path that names no
// file (empty, or ending in "/", "." or ".."), or that is not plain, is refused before anything
// is copied for it; so is a path holding a NUL, which the system would cut short.
Result<std::string> file_name_of(const std::string& source)
{
    TRY(nul_refusal("file path", source));
    std::string name = fs::path(source).filename().native();
    if (name.empty() || name == "." || name == "..")
        return failure("Invalid file path: \"" + source + "\" does not end in a file name");
    if (!is_plain_file_name(name))
        return failure(plain_file_name_refusal(name));
    return name;
}

// The path by which the encoder writes into `folder`: through the folder's descriptor where the
// system offers one, so that the folder the commands checked is the one written to.
std::string path_through(const Folder& folder, const std::string& name)
{
    static const bool through_descriptors = ::access("/proc/self/fd", X_OK) == 0;
    if (!through_descriptors)
        return folder.path_of(name);
    return "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name;
}

// A save failure in the library's words: the refusals name their file themselves.
std::string cannot_create(const std::string& path, const std::string& error)
{
    if (error.starts_with(link_refused("")) || error.starts_with(not_a_regular_file("")))
        return std::string(imaging::save_error_prefix) + error;
    return std::string(imaging::save_error_prefix) + "unable to create \"" + path + "\": " + error;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Writes the thumbnail under a temporary name, renamed into place only at its turn, so that a
// failed save (a full disk, an encoder that refuses the picture) leaves no short thumbnail and
// keeps an older one whole, and a thumbnail made ahead never shows before its original. Errors
// begin with the save prefix.
Result<TemporaryFile> save_temporary(const imaging::Image& thumbnail, const Folder& thumbnails, const std::string& name)
{
    const std::string shown_path = thumbnails.path_of(name);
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
    // Flushed here, off the committing thread; the flush of the commit then finds little to do.
    // Its failure is the commit's to report.
    (void)::fsync(temporary->fd());
    return std::move(*temporary);
}

// What identifies a source file's content: a file replaced under the same path (by the import's
// own copy or rename, say) or written to since shows another stamp.
struct SourceStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t modified_s, modified_ns, changed_s, changed_ns;
    bool operator==(const SourceStamp&) const = default;
};

std::optional<SourceStamp> stamp_of(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return SourceStamp{info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
                       info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// One file's thumbnail, made but not in place yet.
struct Made {
    // The stamp of the source it was made from; none when the source changed while it was read.
    std::optional<SourceStamp> stamp;
    // The import's error text when the job failed before saving (decoding, or the job itself).
    std::optional<std::string> unmade;
    // Otherwise the saved thumbnail, or the save's error text.
    std::optional<Result<TemporaryFile>> saved;
};

// Names the file at which an import stopped, after the failure's own text: its place among the
// chosen files and its path as given (a NUL written "\0", as in the other texts). The page reads it
// to tell what was imported and what was not.
std::string failed_file_note(std::size_t i, const std::vector<std::string>& file_paths)
{
    return " (file " + std::to_string(i + 1) + " of " + std::to_string(file_paths.size()) + ": " + shown(file_paths[i])
           + ")";
}

// Makes `first` the gallery's cover when it has none. A gallery without metadata.json is left as it is.
Status set_first_cover(const Folder& dir, const records::Picture& first)
{
    if (!has_metadata(dir))
        return {};
    auto gallery = TRY(load_gallery(dir));
    if (gallery.thumbnail_url)
        return {};
    gallery.thumbnail_picture_id = first.id;
    gallery.thumbnail_url = first.thumbnail_path;
    return store_gallery(dir, gallery);
}

}  // namespace

std::size_t processors_available()
{
    // The processors this process may run on, which a container or `taskset` can make fewer than
    // the machine has.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t thumbnails_at_once()
{
    // A decoded 24-megapixel picture takes about 70 MB while its thumbnail is made; the import
    // stays under 600 MB whatever the number of files.
    constexpr std::size_t per_picture = 70u << 20;
    constexpr std::size_t budget = 560u << 20;
    std::size_t memory = budget;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        memory = std::min(memory, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size));
    return std::clamp<std::size_t>(memory / per_picture, 1, processors_available());
}

Task<Result<std::vector<records::Picture>>> import_pictures(AppHandle& app, std::string_view gallery_id,
                                                            const std::vector<std::string>& file_paths,
                                                            Pipeline pipeline)
{
    auto dir = CO_TRY(locate_gallery(app, gallery_id));
    // Two imports into one gallery would count the same base number and hand out the same
    // picture numbers; the second waits for the first.
    GalleryLock import_lock = co_await GalleryLock::acquire(app, dir, GalleryLock::Scope::Import);

    // Opened once, refusing a link in their place; their errors come at the step that needs them.
    const auto originals = dir.folder("originals");
    const auto thumbnails = dir.folder("thumbnails");
    // What an import or edit that was killed left there: no other command of any process writes
    // temporary files in these folders while the import lock is held everywhere.
    if (import_lock.between_processes()) {
        for (const auto* folder : {&originals, &thumbnails})
            if (*folder)
                remove_temporaries(**folder);
    }
    const std::size_t base = originals ? static_cast<std::size_t>(count_entries(*originals).value_or(0)) : 0;

    const std::shared_ptr<const imaging::Watermark> watermark = load_watermark(CO_TRY(read_stored_settings(app)));

    // Makes file i's thumbnail on the blocking pool, from the file the user chose, not from its
    // copy.
    auto make = [&](std::size_t i) -> Task<Made> {
        Made made;
        const std::string& source = file_paths[i];
        auto name = file_name_of(source);
        if (!name) {
            // Never reaches the answer: the import stops at this name before its turn.
            made.unmade = name.error();
            co_return made;
        }
        made.stamp = stamp_of(source);
        auto job = app.run_blocking([&] {
            auto thumbnail = imaging::make_thumbnail(source, watermark.get());
            if (!thumbnail)
                made.unmade = "Thumbnail generation failed: " + thumbnail.error();
            else if (!thumbnails)
                made.unmade = "Thumbnail generation failed: "
                              + cannot_create(dir.path_of("thumbnails") + "/" + *name, thumbnails.error());
            else
                made.saved.emplace(save_temporary(*thumbnail, *thumbnails, *name));
        });
        auto joined = co_await std::move(job);
        if (!joined)
            made.unmade = "Task join error: " + joined.error();
        if (made.stamp != stamp_of(source))
            made.stamp.reset();
        co_return made;
    };

    // The thumbnails of the files after the one being committed are made meanwhile. A finished one
    // waiting for its turn holds only its temporary file, so twice as many may wait as are made at
    // once: the jobs go on while the commits lag behind. Declared after the folders the temporary
    // files lie in, so that those are dropped first on a failure.
    std::optional<Ahead<Made>> ahead;
    if (pipeline == Pipeline::Ahead && file_paths.size() > 1) {
        const std::size_t running = std::min(thumbnails_at_once(), file_paths.size());
        auto failed = [](std::exception_ptr error) {
            Made made;
            made.unmade = "Task join error: " + exception_text(error);
            return made;
        };
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        ahead.emplace(executor, running, 2 * running, file_paths.size(), make, failed);
    }

    // Copies file i and commits it with its thumbnail. A file that fails leaves nothing of its own
    // behind: its copy is dropped before it is committed (a file of the same name already there
    // stays as it was), or removed again when its thumbnail cannot be put in place.
    auto import_one = [&](std::size_t i) -> Task<Result<records::Picture>> {
        const std::string& source = file_paths[i];
        auto name = CO_TRY(file_name_of(source));

        if (!originals)
            co_return failure("Failed to copy file: " + originals.error());
        auto copy = CO_TRY(prefixed("Failed to copy file: ", copy_to_temporary(source.c_str(), *originals, name)));

        // File i's thumbnail, at its turn, after its original was copied: the one made ahead
        // when its source is still what it was made from, else made now, as an import one at
        // a time would.
        std::optional<Made> made;
        if (ahead) {
            made.emplace(co_await ahead->take());
            if (!made->stamp || made->stamp != stamp_of(source))
                made.reset();
        }
        if (!made)
            made.emplace(co_await make(i));
        if (made->unmade)
            co_return failure(std::move(*made->unmade));
        // In this order, as when the file is saved only now: a non-file in the thumbnail's
        // place is refused before any save failure.
        const std::string shown_path = thumbnails->path_of(name);
        if (auto refused = refuse_replacing(*thumbnails, name))
            co_return failure("Thumbnail generation failed: " + cannot_create(shown_path, *refused));
        auto saved = CO_TRY(prefixed("Thumbnail generation failed: ", std::move(*made->saved)));

        // The original first, so that a thumbnail never shows without it.
        if (copy)
            CO_TRY(prefixed("Failed to copy file: ", copy->commit(name)));
        if (auto committed = saved.commit(name); !committed) {
            if (copy && originals->kind(name) == EntryKind::File)
                (void)::unlinkat(originals->fd(), name.c_str(), 0);
            co_return failure("Thumbnail generation failed: " + cannot_create(shown_path, committed.error()));
        }

        records::Picture picture;
        picture.id = picture_id(gallery_id, base + i);
        picture.reference_number = reference_number(base + i);
        picture.thumbnail_path = "thumbnails/" + name;
        picture.original_file_name = std::move(name);
        picture.upload_date = now_rfc3339();
        picture.synced_to_cloud = false;
        co_return picture;
    };

    // The files in order; the first failure ends the import, and its text says which file it was.
    std::vector<records::Picture> pictures;
    pictures.reserve(file_paths.size());
    std::optional<std::string> stopped;
    for (std::size_t i = 0; i < file_paths.size(); ++i) {
        auto picture = co_await import_one(i);
        if (!picture) {
            stopped = picture.error() + failed_file_note(i, file_paths);
            break;
        }
        pictures.push_back(std::move(*picture));
    }
    // Whatever was made ahead of a failure is finished and dropped before the answer.
    if (ahead)
        co_await ahead->drain();

    // The files imported before a failure are imported all the same: the gallery without a cover
    // gets its first new picture. The failure, which came first, is the answer even when this fails.
    if (!pictures.empty()) {
        GalleryLock metadata_lock = co_await GalleryLock::acquire(app, dir);
        auto covered = set_first_cover(dir, pictures.front());
        if (!covered && !stopped)
            co_return failure(std::move(covered.error()));
    }
    if (stopped)
        co_return failure(std::move(*stopped));
    co_return pictures;
}

Task<Result<std::vector<records::Picture>>> upload_pictures(AppHandle& app, std::string_view gallery_id,
                                                            const std::vector<std::string>& file_paths)
{
    co_return co_await import_pictures(app, gallery_id, file_paths, Pipeline::Ahead);
}

}  // namespace vellomar::commands::gallery
