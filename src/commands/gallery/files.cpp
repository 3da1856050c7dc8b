#include "commands/gallery/files.h"

#include "commands/gallery/identifiers.h"
#include "json/text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::commands::gallery {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now so that a failing close (a delayed write error) can be reported.
    int close() {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

std::string temporary_name(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789abcdef";
    UuidBytes random = random_uuid_v4();
    std::string name = ".";
    name += path.filename().native();
    name += '.';
    for (std::size_t i = 0; i < 8; ++i) {
        name += hex[random[i] >> 4];
        name += hex[random[i] & 0xF];
    }
    name += ".tmp";
    return name;
}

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

std::expected<DirectoryListing, std::string> DirectoryListing::open(const char* path) {
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return std::unexpected(os_error_text(errno));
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
    if (m_entry->d_type != DT_LNK && m_entry->d_type != DT_UNKNOWN)
        return m_entry->d_type == type;
    struct stat info;
    if (::fstatat(::dirfd(m_dir), m_entry->d_name, &info, 0) != 0)
        return false;
    return type == DT_DIR ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::optional<std::int32_t> count_entries(const char* folder) {
    auto listing = DirectoryListing::open(folder);
    if (!listing)
        return std::nullopt;
    std::int32_t count = 0;
    // A read error ends the listing; the entries read so far count.
    while (listing->next().value_or(false))
        ++count;
    return count;
}

bool can_query(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0;
}

std::expected<std::string, std::string> read_file_bytes(const char* path) {
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(os_error_text(errno));
    struct stat info;
    std::string bytes;
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = read_some(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            return std::unexpected(os_error_text(errno));
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::expected<std::string, std::string> read_utf8_file(const char* path) {
    auto text = read_file_bytes(path);
    if (text && !is_valid_utf8(*text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

std::expected<void, std::string> copy_file_contents(const char* source, const char* destination) {
    FileDescriptor in(::open(source, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return std::unexpected(os_error_text(errno));
    struct stat from;
    if (::fstat(in.get(), &from) != 0)
        return std::unexpected(os_error_text(errno));
    if (S_ISDIR(from.st_mode))
        return std::unexpected(os_error_text(EISDIR));
    struct stat to;
    if (::stat(destination, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return {};

    FileDescriptor out(::open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return std::unexpected(os_error_text(errno));
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    while (true) {
        ssize_t n = read_some(in.get(), buffer.get(), 1 << 20);
        if (n < 0)
            return std::unexpected(os_error_text(errno));
        if (n == 0)
            break;
        if (int error = write_all(out.get(), {buffer.get(), static_cast<std::size_t>(n)}))
            return std::unexpected(os_error_text(error));
    }
    if (out.close() != 0)
        return std::unexpected(os_error_text(errno));
    return {};
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary = path.parent_path() / temporary_name(path);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(os_error_text(errno));

    auto fail = [&](int error) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(os_error_text(error));
    };

    if (int error = write_all(fd.get(), text))
        return fail(error);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(errno);

    // Makes the rename itself durable; the new content is already safe, so a failure here
    // changes nothing the caller could act on.
    std::filesystem::path folder = path.parent_path();
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

}  // namespace vellomar::commands::gallery
