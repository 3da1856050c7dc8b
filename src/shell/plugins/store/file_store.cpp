#include "shell/plugins/store/file_store.h"

#include "base/file_system.h"
#include "json/reader.h"
#include "json/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace vellomar::shell::plugins {

namespace fs = std::filesystem;

namespace {

// What the file held: its members, or nothing when it was missing, empty or unreadable; and the
// identity of an unreadable file, which the first write keeps aside.
struct Loaded {
    json::Object entries;
    std::optional<FileIdentity> unreadable;
};

std::optional<FileIdentity> identity(const fs::path& path)
{
    struct stat info {};
    // A folder in its place is not a file to keep: the write fails on it and destroys nothing.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

Loaded read_entries(const fs::path& path)
{
    Loaded loaded;
    std::optional<std::string> text;
    if (auto file = base::open_regular(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY, 0, base::ThenBlocking::No)) {
        if (auto read = base::read_whole(*file))
            text = std::move(*read);
    } else if (file.error().step == base::FileRefusal::Step::Open && file.error().error == ENOENT) {
        return loaded;
    }
    if (text && text->empty())
        return loaded;  // an empty file holds nothing that could be lost
    if (text) {
        if (auto value = json::parse(*text); value && value->is_object()) {
            loaded.entries = std::move(value->as_object());
            return loaded;
        }
    }
    loaded.unreadable = identity(path);
    return loaded;
}

// One line, written whole: commands of other threads write theirs too.
void warn(const std::string& text)
{
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string write_error(const fs::path& path, int error)
{
    return "cannot write " + path.string() + ": " + std::strerror(error);
}

// Holds an flock on a folder: the store's writers in every process take turns. A folder that
// cannot be opened for reading (one without read permission) is still the base of the rename,
// written without the lock, as is one whose lock fails.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
    {
        const char* name = folder.empty() ? "." : folder.c_str();
        if (auto fd = base::open_at(AT_FDCWD, name, O_RDONLY | O_DIRECTORY)) {
            m_fd = std::move(*fd);
            (void)base::lock_exclusive(m_fd.get());
        } else if (auto path = base::open_at(AT_FDCWD, name, O_PATH | O_DIRECTORY)) {
            m_fd = std::move(*path);
        }
    }
    int fd() const { return m_fd.get(); }

private:
    base::UniqueFd m_fd;
};

// Links the file at `path` to the first free name of "<name>.unreadable", "<name>.unreadable.1"...
Result<fs::path> keep_aside(const fs::path& path)
{
    for (int n = 0;; ++n) {
        fs::path kept = path;
        kept += n == 0 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
        if (::link(path.c_str(), kept.c_str()) == 0)
            return kept;
        if (errno != EEXIST)
            return failure("cannot keep " + path.string() + " aside: " + std::strerror(errno));
    }
}

// A temporary file beside the target, flushed to the disk and renamed over it: readers and a
// crash see the old file or the new one. The folder is synced too, so the rename itself lasts.
// `before_replace` runs under the folder's lock once the new content is written, before it is
// committed. On any failure, an exception included, the temporary file is removed.
Status replace_file(const fs::path& path, std::string_view text, const std::function<Status()>& before_replace)
{
    fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return failure(write_error(path, error.value()));
    }
    FolderLock lock(folder);

    // Readable by the user alone, as the store file that it becomes.
    auto temporary = base::TemporaryFile::create(lock.fd(), "." + path.filename().string() + ".", {}, 0600);
    if (!temporary)
        return failure(write_error(path, temporary.error()));
    if (auto written = base::write_all(temporary->fd(), text); !written)
        return failure(write_error(path, written.error()));
    TRY(before_replace());
    if (auto committed = temporary->commit(path.filename().c_str()); !committed)
        return failure(write_error(path, committed.error()));
    return {};
}

// A name of one file directly in the stores' folder: not empty, not "." or "..", without "/" or
// NUL. Unlike a picture's file name it may hold "\": it never becomes part of one of the page's paths.
bool is_store_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

}  // namespace

FileStore::FileStore(fs::path path, json::Object entries, std::optional<FileIdentity> unreadable)
    : m_path(std::move(path)), m_entries(std::move(entries)), m_unreadable(unreadable)
{
}

Result<std::shared_ptr<FileStore>> FileStore::open(fs::path path)
{
    auto loaded = read_entries(path);
    return std::shared_ptr<FileStore>(new FileStore(std::move(path), std::move(loaded.entries), loaded.unreadable));
}

std::optional<json::Value> FileStore::get(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

void FileStore::set(std::string_view key, json::Value value)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second == value)
        return;
    m_entries.insert_or_assign(std::string(key), std::move(value));
    m_changed = true;
}

bool FileStore::changed() const
{
    std::lock_guard lock(m_mutex);
    return m_changed;
}

Status FileStore::save()
{
    // Held through the write, so two saves cannot interleave and each writes the content of
    // its own moment.
    std::lock_guard lock(m_mutex);
    std::string text = json::to_pretty(json::Value(m_entries));
    auto keep_unreadable = [this]() -> Status {
        if (!m_unreadable)
            return {};
        // Only the very file that failed to load: another process may have replaced it since.
        if (identity(m_path) == m_unreadable) {
            auto kept = TRY(keep_aside(m_path));
            warn("Warning: Could not read the store file " + m_path.string() + "; kept it as " + kept.string());
        }
        m_unreadable.reset();
        return {};
    };
    auto saved = replace_file(m_path, text, keep_unreadable);
    if (saved)
        m_changed = false;
    return saved;
}

StoreRegistry::StoreRegistry(std::optional<fs::path> folder) : m_folder(std::move(folder)) {}

Result<std::shared_ptr<FileStore>> StoreRegistry::open(std::string_view file_name)
{
    if (!is_store_file_name(file_name))
        return failure("invalid store file name: " + std::string(file_name));
    if (!m_folder)
        return failure("no application data folder");

    std::lock_guard lock(m_mutex);
    if (auto found = m_stores.find(file_name); found != m_stores.end())
        return found->second;
    auto store = TRY(FileStore::open(*m_folder / file_name));
    m_stores.emplace(std::string(file_name), store);
    return store;
}

Status StoreRegistry::save_all()
{
    std::lock_guard lock(m_mutex);
    std::string errors;
    for (auto& [name, store] : m_stores) {
        if (!store->changed())
            continue;
        if (auto saved = store->save(); !saved) {
            if (!errors.empty())
                errors += "; ";
            errors += saved.error();
        }
    }
    if (!errors.empty())
        return failure(std::move(errors));
    return {};
}

}  // namespace vellomar::shell::plugins
