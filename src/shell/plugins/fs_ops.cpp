/*
 * Carries out the file operations, each on the resolved path that FsScope::check returns, and
 * reports failures as text that names the path the caller gave. Reads go through read_resolved,
 * which sizes its buffer from fstat for a regular file with a size and grows a buffer otherwise.
 * read_text_file passes those bytes through a lossy UTF-8 decoder. Descriptors and folder streams
 * are held by small owners that close them on every return.
 */
#include "shell/plugins/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellomar::shell::plugins::fs_ops {

namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, const fs::path& path, int error)
{
    // For example, ("cannot read", "/x", ENOENT) gives "cannot read /x: " followed by the system's
    // text for ENOENT.
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now, so that a failing close (a delayed write error) can be reported.
    int close()
    {
        int result = ::close(m_fd);
        // Set to -1 so the destructor does not close the descriptor a second time.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Reads until `size` bytes are in or the file ends; gives the count read, or -1 with errno set.
ssize_t read_fully(int fd, std::byte* into, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0) {
            // An interrupted read is retried. A read of 0 means the end, so a shorter count is
            // returned rather than an error.
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// For files whose size is not known ahead (pipes, /proc): grow a buffer as the bytes come.
std::expected<Bytes, int> read_unsized(int fd)
{
    Bytes bytes;
    std::size_t capacity = 0;
    for (;;) {
        if (bytes.size == capacity) {
            // Starts at 64 KiB and doubles; the new buffer is not zeroed, and only the filled part
            // is copied. For example, a 100 KiB stream fills 64 KiB, grows to 128 KiB, reads 36
            // KiB more and stops because 100 < 128.
            std::size_t grown = capacity == 0 ? 64 * 1024 : capacity * 2;
            auto larger = std::make_unique_for_overwrite<std::byte[]>(grown);
            if (bytes.size > 0)
                std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(larger);
            capacity = grown;
        }
        ssize_t n = read_fully(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (n < 0)
            return std::unexpected(errno);
        bytes.size += static_cast<std::size_t>(n);
        // A read that leaves room means the end was reached. A buffer filled exactly goes round
        // once more and ends on a read of 0.
        if (bytes.size < capacity)
            return bytes;
    }
}

std::expected<Bytes, std::string> read_resolved(const fs::path& shown, const fs::path& resolved)
{
    Fd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(failure("cannot read", shown, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(failure("cannot read", shown, errno));
    // A folder is refused by its type before any read.
    if (S_ISDIR(info.st_mode))
        return std::unexpected(failure("cannot read", shown, EISDIR));

    // A size of 0 goes the growing way too, since a regular file reporting 0 need not be empty.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) {
        auto bytes = read_unsized(fd.get());
        if (!bytes)
            return std::unexpected(failure("cannot read", shown, bytes.error()));
        return std::move(*bytes);
    }

    // One allocation of the size the file has now, filled by as few reads as the kernel allows.
    Bytes bytes;
    bytes.size = static_cast<std::size_t>(info.st_size);
    bytes.data = std::make_unique_for_overwrite<std::byte[]>(bytes.size);
    // Reads at most the size fstat gave; bytes appended after that are not read.
    ssize_t n = read_fully(fd.get(), bytes.data.get(), bytes.size);
    if (n < 0)
        return std::unexpected(failure("cannot read", shown, errno));
    // A file cut short while being read gives what was there.
    bytes.size = static_cast<std::size_t>(n);
    return bytes;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `i`, or of its longest valid start (0 when even the
// first byte cannot start one), and whether it is complete.
std::pair<std::size_t, bool> utf8_sequence(const unsigned char* s, std::size_t size, std::size_t i)
{
    unsigned char lead = s[i];
    if (lead < 0x80)
        return {1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    // C0, C1 and F5 to FF never start a sequence. The narrowed second-byte ranges shut out
    // overlong forms (after E0 and F0), surrogates (after ED) and values past U+10FFFF (after F4).
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, false};
    }
    std::size_t k = 1;
    // Also stops at the end of the input, so a sequence cut off there returns its valid length as
    // incomplete.
    for (; k < length && i + k < size; ++k) {
        unsigned char c = s[i + k];
        bool ok = k == 1 ? (c >= low && c <= high) : is_continuation(c);
        if (!ok)
            return {k, false};
    }
    // For example, E2 82 at the very end gives {2, false}. E2 28 gives {1, false}, leaving 28 to
    // be read as a character of its own.
    return {k, k == length};
}

std::string decode_utf8_lossy(std::span<const std::byte> bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    std::string text;
    text.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        auto [length, complete] = utf8_sequence(s, size, i);
        if (complete) {
            text.append(reinterpret_cast<const char*>(s + i), length);
            i += length;
        } else {
            // One replacement for the longest valid start, or for the one byte that starts nothing.
            text += "\xEF\xBF\xBD";
            // For example, ED A0 80 becomes three replacements. ED fails on A0, which is above 9F,
            // with length 1; then A0 and 80 each start nothing and take one byte apart.
            i += length == 0 ? 1 : length;
        }
    }
    return text;
}

}  // namespace

std::expected<bool, std::string> exists(const FsScope& scope, const fs::path& path)
{
    auto resolved = scope.check(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    struct stat info {};
    if (::stat(resolved->c_str(), &info) == 0)
        return true;
    // Only ENOENT and ENOTDIR mean absent; any other error, such as a refused permission, is
    // reported rather than read as false.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::unexpected(failure("cannot query", path, errno));
}

std::expected<void, std::string> mkdir(const FsScope& scope, const fs::path& path, Recursive recursive)
{
    auto resolved = scope.check(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    if (recursive == Recursive::Yes) {
        std::error_code error;
        // Makes every missing parent, and succeeds when the folder already exists as one.
        fs::create_directories(*resolved, error);
        if (error)
            return std::unexpected(failure("cannot create folder", path, error.value()));
        return {};
    }
    // Without Recursive::Yes, an existing folder fails with EEXIST and a missing parent with
    // ENOENT; the umask narrows the mode.
    if (::mkdir(resolved->c_str(), 0777) != 0)
        return std::unexpected(failure("cannot create folder", path, errno));
    return {};
}

std::expected<std::vector<DirEntry>, std::string> read_dir(const FsScope& scope, const fs::path& path)
{
    auto resolved = scope.check(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    std::unique_ptr<DIR, DirCloser> dir(::opendir(resolved->c_str()));
    if (!dir)
        return std::unexpected(failure("cannot read folder", path, errno));

    std::vector<DirEntry> entries;
    for (;;) {
        // Cleared first because readdir returns nullptr both at the end and on error, and only
        // errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::unexpected(failure("cannot read folder", path, errno));
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat info {};
            // Looked up in the open folder without following a link, so a link is listed as a
            // link. When this fails, or for a pipe or socket, no flag is set.
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        entries.push_back(DirEntry{
            .name = std::string(name),
            .is_directory = type == DT_DIR,
            .is_file = type == DT_REG,
            .is_symlink = type == DT_LNK,
        });
    }
    return entries;
}

std::expected<Bytes, std::string> read_file(const FsScope& scope, const fs::path& path)
{
    auto resolved = scope.check(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    // Errors name the path as given, while the open uses the resolved one.
    return read_resolved(path, *resolved);
}

std::expected<std::string, std::string> read_text_file(const FsScope& scope, const fs::path& path)
{
    auto bytes = read_file(scope, path);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Each replaced byte or sequence becomes three bytes, so the text can be longer than the file.
    return decode_utf8_lossy(bytes->view());
}

std::expected<void, std::string> write_file(const FsScope& scope, const fs::path& path,
    std::span<const std::byte> bytes)
{
    auto resolved = scope.check(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    // O_TRUNC empties an existing file before the write; a new file gets 0666 narrowed by the
    // umask.
    Fd fd(::open(resolved->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(failure("cannot write", path, errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped and
        // retries after EINTR.
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(failure("cannot write", path, errno));
        }
        done += static_cast<std::size_t>(n);
    }
    // Closed here so that an error surfacing only at close is returned rather than lost in the
    // destructor.
    if (fd.close() != 0)
        return std::unexpected(failure("cannot write", path, errno));
    return {};
}

}  // namespace vellomar::shell::plugins::fs_ops
