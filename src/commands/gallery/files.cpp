#include "commands/gallery/files.h"

#include "commands/gallery/identifiers.h"
#include "json/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::commands::gallery {

namespace {

constexpr std::string_view temporary_prefix = ".vellomar-";
constexpr std::string_view temporary_mark = ".tmp";
constexpr std::size_t temporary_digits = 16;

// read(2), resumed when a signal interrupts it.
ssize_t read_some(int fd, char* into, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd, into, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// Writes all of `bytes`: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string os_failure_or_link(const Folder& folder, std::string_view name, int error) {
    // O_NOFOLLOW answers ELOOP for a link in a file's place and, with O_DIRECTORY, ENOTDIR in a
    // folder's place; the kind tells which it was.
    if ((error == ELOOP || error == ENOTDIR) && folder.kind(name) == EntryKind::Link)
        return link_refused(folder.path_of(name));
    return os_error_text(error);
}

// The refusal for a file that is not a regular one, or nothing. A folder keeps the system's own
// text, as reading or writing it would have given.
std::optional<std::string> refuse_kind(mode_t mode, std::string_view path) {
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return os_error_text(EISDIR);
    if (S_ISLNK(mode))
        return link_refused(path);
    return not_a_regular_file(path);
}

// Reads an open regular file to its end.
std::expected<std::string, std::string> read_all(int fd, const struct stat& info) {
    std::string bytes;
    if (info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = read_some(fd, buffer, sizeof buffer);
        if (n < 0)
            return std::unexpected(os_error_text(errno));
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Opened without blocking, so that a FIFO does not wait for a writer; the blocking mode comes
// back once the descriptor is known to be a regular file.
std::expected<FileDescriptor, std::string> checked_regular(FileDescriptor fd, struct stat& info, std::string_view path) {
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(os_error_text(errno));
    if (auto refused = refuse_kind(info.st_mode, path))
        return std::unexpected(*refused);
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(os_error_text(errno));
    return fd;
}

// The kind is looked at before the file is opened at all, since opening some devices already does
// something; the opened descriptor is checked again, as the entry may have been replaced between.
std::expected<FileDescriptor, std::string> open_regular_at(const Folder& folder, std::string_view name,
                                                           struct stat& info) {
    const std::string file(name);
    if (::fstatat(folder.fd(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_error_text(errno));
    if (auto refused = refuse_kind(info.st_mode, folder.path_of(name)))
        return std::unexpected(*refused);
    FileDescriptor fd(::openat(folder.fd(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(os_failure_or_link(folder, name, errno));
    return checked_regular(std::move(fd), info, folder.path_of(name));
}

// The same for a path given by the user, links followed.
std::expected<FileDescriptor, std::string> open_regular(const char* path, struct stat& info) {
    if (::stat(path, &info) != 0)
        return std::unexpected(os_error_text(errno));
    if (auto refused = refuse_kind(info.st_mode, path))
        return std::unexpected(*refused);
    FileDescriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(os_error_text(errno));
    return checked_regular(std::move(fd), info, path);
}

void sync_folder(const Folder& folder) {
    // Makes a rename durable; the new content is already safe, so a failure here changes nothing
    // the caller could act on.
    FileDescriptor dir(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII are the common case in metadata files.
        while (text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == text.size())
            break;
        const std::size_t length = json::utf8_sequence_length(text.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string os_error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

std::string link_refused(std::string_view path) {
    return "Symbolic link refused: " + std::string(path);
}

std::string not_a_regular_file(std::string_view path) {
    return "Not a regular file: " + std::string(path);
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::string shown(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            result += "\\0";
        else
            result += c;
    }
    return result;
}

std::optional<std::string> nul_refusal(std::string_view what, std::string_view text) {
    if (!has_nul(text))
        return std::nullopt;
    return "Invalid " + std::string(what) + ": \"" + shown(text) + "\" holds a NUL";
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string plain_file_name_refusal(std::string_view name) {
    return "Invalid file name: \"" + shown(name) +
           "\" is not a plain file name (empty, \".\", \"..\", or holding \"/\", \"\\\" or a NUL)";
}

std::string temporary_name(std::string_view extension) {
    static constexpr char hex[] = "0123456789abcdef";
    UuidBytes random = random_uuid_v4();
    std::string name(temporary_prefix);
    for (std::size_t i = 0; i < temporary_digits / 2; ++i) {
        name += hex[random[i] >> 4];
        name += hex[random[i] & 0xF];
    }
    name += temporary_mark;
    name += extension;
    return name;
}

bool is_temporary_name(std::string_view name) {
    if (!name.starts_with(temporary_prefix))
        return false;
    name.remove_prefix(temporary_prefix.size());
    if (name.size() < temporary_digits ||
        !std::all_of(name.begin(), name.begin() + temporary_digits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    return name.substr(temporary_digits).starts_with(temporary_mark);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileDescriptor::close() {
    int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

// O_PATH: a folder is only a base for the names below it, and this needs no read permission, as
// looking a name up through a path needs none.
std::expected<Folder, std::string> Folder::open(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(os_error_text(errno));
    return Folder(std::move(fd), path.native());
}

std::expected<Folder, std::string> Folder::folder(std::string_view name) const {
    const std::string entry(name);
    FileDescriptor fd(::openat(m_fd.get(), entry.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(os_failure_or_link(*this, name, errno));
    return Folder(std::move(fd), path_of(name));
}

std::expected<Folder, std::string> Folder::make_folder(std::string_view name) const {
    const std::string entry(name);
    if (::mkdirat(m_fd.get(), entry.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(os_error_text(errno));
    return folder(name);
}

EntryKind Folder::kind(std::string_view name) const {
    const std::string entry(name);
    struct stat info;
    if (::fstatat(m_fd.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

std::string Folder::path_of(std::string_view name) const {
    std::string path;
    path.reserve(m_path.size() + 1 + name.size());
    path += m_path;
    path += '/';
    path += name;
    return path;
}

std::string_view Folder::name() const {
    std::string_view path = m_path;
    return path.substr(path.rfind('/') + 1);
}

std::string Folder::identity() const {
    struct stat info;
    if (::fstat(m_fd.get(), &info) != 0)
        return "path:" + m_path;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::expected<DirectoryListing, std::string> DirectoryListing::open(const Folder& folder) {
    int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        int error = errno;
        ::close(fd);
        return std::unexpected(os_error_text(error));
    }
    return DirectoryListing(dir);
}

DirectoryListing::~DirectoryListing() {
    if (m_dir != nullptr)
        ::closedir(m_dir);
}

std::expected<bool, std::string> DirectoryListing::next() {
    while (true) {
        errno = 0;
        m_entry = ::readdir(m_dir);
        if (m_entry == nullptr) {
            if (errno != 0)
                return std::unexpected(os_error_text(errno));
            return false;
        }
        std::string_view name = m_entry->d_name;
        if (name != "." && name != "..")
            return true;
    }
}

bool DirectoryListing::has_type(unsigned char type) const {
    if (m_entry->d_type != DT_UNKNOWN)
        return m_entry->d_type == type;
    struct stat info;
    if (::fstatat(::dirfd(m_dir), m_entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return type == DT_DIR ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::optional<std::int32_t> count_entries(const Folder& folder) {
    auto listing = DirectoryListing::open(folder);
    if (!listing)
        return std::nullopt;
    std::int32_t count = 0;
    // A read error ends the listing; the entries read so far count.
    while (listing->next().value_or(false))
        if (!is_temporary_name(listing->name()))
            ++count;
    return count;
}

std::expected<std::string, std::string> read_file_at(const Folder& folder, std::string_view name) {
    struct stat info;
    auto fd = open_regular_at(folder, name, info);
    if (!fd)
        return std::unexpected(fd.error());
    return read_all(fd->get(), info);
}

std::expected<std::string, std::string> read_utf8_file_at(const Folder& folder, std::string_view name) {
    auto text = read_file_at(folder, name);
    if (text && !is_valid_utf8(*text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

std::expected<std::string, std::string> read_regular_file(const char* path) {
    struct stat info;
    auto fd = open_regular(path, info);
    if (!fd)
        return std::unexpected(fd.error());
    return read_all(fd->get(), info);
}

std::optional<std::string> refuse_replacing(const Folder& folder, std::string_view name) {
    switch (folder.kind(name)) {
    case EntryKind::Missing:
    case EntryKind::File:
        return std::nullopt;
    case EntryKind::Folder:
        return os_error_text(EISDIR);
    case EntryKind::Link:
        return link_refused(folder.path_of(name));
    case EntryKind::Other:
        break;
    }
    return not_a_regular_file(folder.path_of(name));
}

std::expected<TemporaryFile, std::string> TemporaryFile::create(const Folder& folder, std::string_view extension) {
    std::string name = temporary_name(extension);
    FileDescriptor fd(
        ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(os_error_text(errno));
    return TemporaryFile(folder, std::move(fd), std::move(name));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_folder(other.m_folder), m_fd(std::move(other.m_fd)), m_name(std::move(other.m_name)) {
    other.m_folder = nullptr;
}

TemporaryFile::~TemporaryFile() {
    if (m_folder != nullptr)
        ::unlinkat(m_folder->fd(), m_name.c_str(), 0);
}

std::expected<void, std::string> TemporaryFile::commit(std::string_view name) {
    if (::fsync(m_fd.get()) != 0)
        return std::unexpected(os_error_text(errno));
    if (int error = m_fd.close())
        return std::unexpected(os_error_text(error));
    const std::string target(name);
    if (::renameat(m_folder->fd(), m_name.c_str(), m_folder->fd(), target.c_str()) != 0)
        return std::unexpected(os_error_text(errno));
    const Folder& folder = *m_folder;
    m_folder = nullptr;
    sync_folder(folder);
    return {};
}

std::expected<void, std::string> copy_file_into(const char* source, const Folder& folder, std::string_view name) {
    struct stat from;
    auto in = open_regular(source, from);
    if (!in)
        return std::unexpected(in.error());
    if (auto refused = refuse_replacing(folder, name))
        return std::unexpected(*refused);
    // Importing a gallery's own original: it is already in place.
    struct stat to;
    const std::string target(name);
    if (::fstatat(folder.fd(), target.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0 && to.st_dev == from.st_dev &&
        to.st_ino == from.st_ino)
        return {};

    auto out = TemporaryFile::create(folder);
    if (!out)
        return std::unexpected(out.error());
    constexpr std::size_t chunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    while (true) {
        ssize_t n = read_some(in->get(), buffer.get(), chunk);
        if (n < 0)
            return std::unexpected(os_error_text(errno));
        if (n == 0)
            break;
        if (int error = write_all(out->fd(), {buffer.get(), static_cast<std::size_t>(n)}))
            return std::unexpected(os_error_text(error));
    }
    return out->commit(name);
}

std::expected<void, std::string> replace_file_atomically(const Folder& folder, std::string_view name,
                                                         std::string_view text) {
    auto out = TemporaryFile::create(folder);
    if (!out)
        return std::unexpected(out.error());
    if (int error = write_all(out->fd(), text))
        return std::unexpected(os_error_text(error));
    return out->commit(name);
}

std::expected<void, std::string> remove_contents(const Folder& folder) {
    // The names are gathered first: removing entries while reading the folder may skip some.
    std::vector<std::string> names;
    {
        auto listing = DirectoryListing::open(folder);
        if (!listing)
            return std::unexpected(listing.error());
        while (true) {
            auto more = listing->next();
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                break;
            names.emplace_back(listing->name());
        }
    }
    for (const std::string& name : names) {
        if (folder.kind(name) == EntryKind::Folder) {
            auto inner = folder.folder(name);
            if (!inner)
                return std::unexpected(inner.error());
            if (auto emptied = remove_contents(*inner); !emptied)
                return emptied;
            if (::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR) != 0)
                return std::unexpected(os_error_text(errno));
        } else if (::unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return std::unexpected(os_error_text(errno));
        }
    }
    return {};
}

}  // namespace vellomar::commands::gallery
