#include "commands/gallery/files.h"

#include "base/file_system.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::commands::gallery {

namespace {

std::string os_failure_or_link(const Folder& folder, std::string_view name, int error)
{
    // O_NOFOLLOW answers ELOOP for a link in a file's place and, with O_DIRECTORY, ENOTDIR in a
    // folder's place; the kind tells which it was.
    if ((error == ELOOP || error == ENOTDIR) && folder.kind(name) == EntryKind::Link)
        return link_refused(folder.path_of(name));
    return os_error_text(error);
}

// The refusal for a file that is not a regular one, or nothing. A folder keeps the system's own
// text, as reading or writing it would have given.
std::optional<std::string> refuse_kind(mode_t mode, std::string_view path)
{
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return os_error_text(EISDIR);
    if (S_ISLNK(mode))
        return link_refused(path);
    return not_a_regular_file(path);
}

// The refusal of what base::open_regular would not take, in these commands' words; `open_failure`
// words a failure of the open itself.
template <class OpenFailure>
std::string refusal_text(const base::FileRefusal& refusal, std::string_view path, OpenFailure open_failure)
{
    if (refusal.step == base::FileRefusal::Step::Open)
        return open_failure(refusal.error);
    if (refusal.error != 0)
        return os_error_text(refusal.error);
    return refuse_kind(refusal.mode, path).value_or(std::string());
}

Result<std::string> read_all(const base::RegularFile& file)
{
    auto bytes = base::read_whole(file);
    if (!bytes)
        return failure(os_error_text(bytes.error()));
    return std::move(*bytes);
}

// The kind is looked at before the file is opened at all, since opening some devices already does
// something; the opened descriptor is checked again, as the entry may have been replaced between.
Result<base::RegularFile> open_regular_at(const Folder& folder, std::string_view name)
{
    const std::string file(name);
    struct stat info;
    if (::fstatat(folder.fd(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(os_error_text(errno));
    if (auto refused = refuse_kind(info.st_mode, folder.path_of(name)))
        return failure(std::move(*refused));
    auto opened = base::open_regular(folder.fd(), file.c_str(), O_RDONLY | O_NOFOLLOW);
    if (!opened)
        return failure(refusal_text(opened.error(), folder.path_of(name),
                                    [&](int error) { return os_failure_or_link(folder, name, error); }));
    return std::move(*opened);
}

// The same for a path given by the user, links followed.
Result<base::RegularFile> open_regular(const char* path)
{
    struct stat info;
    if (::stat(path, &info) != 0)
        return failure(os_error_text(errno));
    if (auto refused = refuse_kind(info.st_mode, path))
        return failure(std::move(*refused));
    auto opened = base::open_regular(AT_FDCWD, path, O_RDONLY);
    if (!opened)
        return failure(refusal_text(opened.error(), path, os_error_text));
    return std::move(*opened);
}

EntryKind kind_of_mode(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

}  // namespace

// O_PATH: a folder is only a base for the names below it, and this needs no read permission, as
// looking a name up through a path needs none.
Result<Folder> Folder::open(const std::filesystem::path& path)
{
    auto fd = base::open_at(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY);
    if (!fd)
        return failure(os_error_text(fd.error()));
    return Folder(std::move(*fd), path.native());
}

Result<Folder> Folder::folder(std::string_view name) const
{
    const std::string entry(name);
    auto fd = base::open_below(m_fd.get(), entry.c_str(), O_PATH | O_DIRECTORY);
    if (!fd)
        return failure(os_failure_or_link(*this, name, fd.error()));
    return Folder(std::move(*fd), path_of(name));
}

Result<Folder> Folder::make_folder(std::string_view name) const
{
    const std::string entry(name);
    if (::mkdirat(m_fd.get(), entry.c_str(), 0777) != 0 && errno != EEXIST)
        return failure(os_error_text(errno));
    return folder(name);
}

EntryKind Folder::kind(std::string_view name) const
{
    const std::string entry(name);
    struct stat info;
    if (::fstatat(m_fd.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    return kind_of_mode(info.st_mode);
}

Result<EntryKind> Folder::kind_or_error(std::string_view name) const
{
    const std::string entry(name);
    struct stat info;
    if (::fstatat(m_fd.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return kind_of_mode(info.st_mode);
    if (errno == ENOENT)
        return EntryKind::Missing;
    return failure(os_error_text(errno));
}

std::string Folder::path_of(std::string_view name) const
{
    std::string path;
    path.reserve(m_path.size() + 1 + name.size());
    path += m_path;
    path += '/';
    path += name;
    return path;
}

std::string_view Folder::name() const
{
    std::string_view path = m_path;
    return path.substr(path.rfind('/') + 1);
}

std::string Folder::identity() const
{
    struct stat info;
    if (::fstat(m_fd.get(), &info) != 0)
        return "path:" + m_path;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

struct DirectoryListing::Stream {
    explicit Stream(DIR* dir) : dir(dir) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { ::closedir(dir); }

    DIR* const dir;
};

Result<DirectoryListing> DirectoryListing::open(const Folder& folder)
{
    auto fd = base::open_at(folder.fd(), ".", O_RDONLY | O_DIRECTORY);
    if (!fd)
        return failure(os_error_text(fd.error()));
    DIR* dir = ::fdopendir(fd->get());
    if (dir == nullptr)
        return failure(os_error_text(errno));
    fd->release();
    return DirectoryListing(std::make_unique<Stream>(dir));
}

DirectoryListing::DirectoryListing(std::unique_ptr<Stream> stream) : m_stream(std::move(stream)) {}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept = default;

DirectoryListing::~DirectoryListing() = default;

Result<bool> DirectoryListing::next()
{
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(m_stream->dir);
        if (entry == nullptr) {
            if (errno != 0)
                return failure(os_error_text(errno));
            return false;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        m_name = name;
        switch (entry->d_type) {
        case DT_UNKNOWN: m_kind.reset(); break;
        case DT_DIR: m_kind = EntryKind::Folder; break;
        case DT_REG: m_kind = EntryKind::File; break;
        case DT_LNK: m_kind = EntryKind::Link; break;
        default: m_kind = EntryKind::Other; break;
        }
        return true;
    }
}

EntryKind DirectoryListing::looked_up_kind() const
{
    struct stat info;
    if (::fstatat(::dirfd(m_stream->dir), m_name.data(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    return kind_of_mode(info.st_mode);
}

Result<std::string> read_file_at(const Folder& folder, std::string_view name)
{
    return read_all(TRY(open_regular_at(folder, name)));
}

Result<std::string> read_regular_file(const char* path) { return read_all(TRY(open_regular(path))); }

Result<TemporaryFile> TemporaryFile::create(const Folder& folder, std::string_view extension)
{
    std::string suffix(temporary_mark);
    suffix += extension;
    auto file = base::TemporaryFile::create(folder.fd(), temporary_prefix, suffix);
    if (!file)
        return failure(os_error_text(file.error()));
    return TemporaryFile(std::move(*file));
}

Status TemporaryFile::commit(std::string_view name)
{
    const std::string target(name);
    if (auto committed = m_file.commit(target.c_str()); !committed)
        return failure(os_error_text(committed.error()));
    return {};
}

Result<std::optional<TemporaryFile>> copy_to_temporary(const char* source, const Folder& folder, std::string_view name)
{
    auto in = TRY(open_regular(source));
    const struct stat& from = in.info;
    if (auto refused = refuse_replacing(folder, name))
        return failure(std::move(*refused));
    // Importing a gallery's own original: it is already in place.
    struct stat to;
    const std::string target(name);
    if (::fstatat(folder.fd(), target.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0 && to.st_dev == from.st_dev
        && to.st_ino == from.st_ino)
        return std::optional<TemporaryFile>();

    auto out = TRY(TemporaryFile::create(folder));
    if (auto copied = base::copy_to_end(in.fd.get(), out.fd()); !copied)
        return failure(os_error_text(copied.error()));
    return std::optional<TemporaryFile>(std::move(out));
}

Status replace_file_atomically(const Folder& folder, std::string_view name, std::string_view text)
{
    auto out = TRY(TemporaryFile::create(folder));
    if (auto written = base::write_all(out.fd(), text); !written)
        return failure(os_error_text(written.error()));
    return out.commit(name);
}

void remove_temporaries(const Folder& folder)
{
    std::vector<std::string> names;
    if (auto listing = DirectoryListing::open(folder)) {
        while (listing->next().value_or(false))
            if (is_temporary_name(listing->name()) && listing->is_regular_file())
                names.emplace_back(listing->name());
    }
    for (const std::string& name : names) {
        // Looked at again just before: unlinkat never follows a link, but a name that became
        // something else since the listing is not ours to remove.
        if (folder.kind(name) == EntryKind::File)
            ::unlinkat(folder.fd(), name.c_str(), 0);
    }
}

Status remove_contents(const Folder& folder, std::string_view last)
{
    // The names are gathered first: removing entries while reading the folder may skip some.
    std::vector<std::string> names;
    bool has_last = false;
    {
        auto listing = TRY(DirectoryListing::open(folder));
        while (true) {
            auto more = TRY(listing.next());
            if (!more)
                break;
            if (!last.empty() && listing.name() == last)
                has_last = true;
            else
                names.emplace_back(listing.name());
        }
    }
    if (has_last)
        names.emplace_back(last);
    for (const std::string& name : names) {
        if (folder.kind(name) == EntryKind::Folder) {
            auto inner = TRY(folder.folder(name));
            TRY(remove_contents(inner));
            if (::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR) != 0)
                return failure(os_error_text(errno));
        } else if (::unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return failure(os_error_text(errno));
        }
    }
    return {};
}

}  // namespace vellomar::commands::gallery
