/*
 * Thin wrappers over openat, fstat, fsync, renameat, fcntl, flock and getrandom that turn -1 and
 * errno into a Result carrying the Errno. All opens funnel through open_at, which adds O_CLOEXEC.
 * open_below adds O_NOFOLLOW and is used by open_folder_below and TemporaryFile::create.
 * TemporaryFile makes an exclusively created, randomly named file; commit runs commit_temporary
 * (flush and close, renameat, then a folder sync), and the destructor unlinks the name unless a
 * commit succeeded. open_regular opens without blocking, accepts only a regular file, and may then
 * clear O_NONBLOCK; read_whole passes the size seen at open as the read hint.
 */
#include "base/file_system.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace vellomar::base {

namespace {

// A negative descriptor means the call failed; errno must still be the call's own, so this is
// applied directly to the call's result.
Result<UniqueFd, Errno> opened(int fd)
{
    if (fd < 0)
        return std::unexpected(errno);
    return UniqueFd(fd);
}

// Any nonzero result is taken as failure, with errno read immediately.
Result<void, Errno> done(int result)
{
    if (result != 0)
        return std::unexpected(errno);
    return {};
}

}  // namespace

Result<UniqueFd, Errno> open_at(int folder, const char* name, int flags, mode_t mode)
{
    // Adding O_CLOEXEC here covers open_below, open_folder_below, open_regular and TemporaryFile,
    // since they all open through this function.
    return opened(::openat(folder, name, flags | O_CLOEXEC, mode));
}

Result<UniqueFd, Errno> open_below(int folder, const char* name, int flags, mode_t mode)
{
    return open_at(folder, name, flags | O_NOFOLLOW, mode);
}

Result<UniqueFd, Errno> open_folder_below(int folder, const char* name)
{
    // O_PATH with O_NOFOLLOW opens a link itself, so that a link shows as one.
    auto fd = TRY(open_below(folder, name, O_PATH));
    // fstat works on an O_PATH descriptor, and with O_NOFOLLOW it reports the link itself, so
    // S_ISLNK catches a link.
    const struct stat info = TRY(status_of(fd.get()));
    if (S_ISLNK(info.st_mode))
        return std::unexpected(ELOOP);
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(ENOTDIR);
    return fd;
}

Result<struct stat, Errno> status_of(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(errno);
    return info;
}

Result<RegularFile, FileRefusal> open_regular(int folder, const char* name, int flags, mode_t mode, ThenBlocking then)
{
    using Step = FileRefusal::Step;
    RegularFile file;
    if (auto fd = open_at(folder, name, flags | O_NONBLOCK, mode))
        file.fd = std::move(*fd);
    else
        return std::unexpected(FileRefusal{Step::Open, fd.error()});
    if (::fstat(file.fd.get(), &file.info) != 0)
        return std::unexpected(FileRefusal{Step::Status, errno});
    // A refusal by type carries error 0 and the opened object's mode, unlike the errno refusals
    // above.
    if (!S_ISREG(file.info.st_mode))
        return std::unexpected(FileRefusal{Step::Status, 0, file.info.st_mode});
    if (then == ThenBlocking::Yes) {
        // If F_GETFL fails, the short-circuit skips F_SETFL, so errno is F_GETFL's own.
        const int status = ::fcntl(file.fd.get(), F_GETFL);
        if (status < 0 || ::fcntl(file.fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
            return std::unexpected(FileRefusal{Step::Status, errno});
    }
    return file;
}

Result<std::string, Errno> read_whole(const RegularFile& file)
{
    // A size of 0 (as /proc files report) gives hint 0 and read_to_end's 64 KiB start; a 1000-byte
    // file gives hint 1000, so one buffer of 1001 ends short and suffices.
    return read_to_end(file.fd.get(), file.info.st_size > 0 ? static_cast<std::size_t>(file.info.st_size) : 0);
}

ReadAt read_full_at(int fd, std::span<std::byte> into, std::uint64_t offset)
{
    ReadAt read;
    while (read.count < into.size()) {
        const ssize_t n =
            ::pread(fd, into.data() + read.count, into.size() - read.count, static_cast<off_t>(offset + read.count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read.error = errno;
            break;
        }
        if (n == 0)
            break;
        read.count += static_cast<std::size_t>(n);
    }
    return read;
}

Result<void, Errno> flush_and_close(UniqueFd& file)
{
    if (::fsync(file.get()) != 0) {
        // errno is saved before reset, whose close could change it; the fsync error is reported
        // and the close result is dropped.
        const Errno error = errno;
        file.reset();
        return std::unexpected(error);
    }
    return file.close();
}

void sync_folder(int folder)
{
    // Only EBADF, as fsync gives for an O_PATH descriptor, leads to the retry below; success and
    // any other error end here.
    if (::fsync(folder) == 0 || errno != EBADF)
        return;
    // Reopening "." relative to the folder yields a readable descriptor of the same folder; the
    // result is not checked.
    if (auto readable = open_at(folder, ".", O_RDONLY | O_DIRECTORY))
        ::fsync(readable->get());
}

Result<void, Errno> commit_temporary(UniqueFd& file, int folder, const char* temporary, const char* name)
{
    // The flush comes before the rename so the name never points at unflushed bytes, and the
    // folder sync comes after it so the rename itself is made durable.
    TRY(flush_and_close(file));
    TRY(done(::renameat(folder, temporary, folder, name)));
    sync_folder(folder);
    return {};
}

namespace {

// 16 lowercase hex digits from the kernel's random source.
Result<std::string, Errno> random_digits()
{
    // 8 bytes give 16 hex digits, two per byte.
    std::uint8_t bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop continues until all 8 are
        // filled.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errno);
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string digits;
    for (std::uint8_t byte : bytes) {
        // High nibble first: the byte 0x3A becomes "3a".
        digits += hex[byte >> 4];
        digits += hex[byte & 0xF];
    }
    return digits;
}

}  // namespace

Result<TemporaryFile, Errno> TemporaryFile::create(int folder, std::string_view prefix, std::string_view suffix,
                                                   mode_t mode)
{
    // A name already taken is drawn again; with 64 random bits that is someone else's file.
    constexpr int attempts = 8;
    Errno error = EEXIST;
    // Up to 8 names are tried, and only while the open fails with EEXIST; any other error stops
    // the loop, and a getrandom failure returns through TRY.
    for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
        std::string name(prefix);
        name += TRY(random_digits());
        name += suffix;
        auto fd = open_below(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd)
            return TemporaryFile(folder, std::move(*fd), std::move(name));
        error = fd.error();
    }
    return std::unexpected(error);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_folder(other.m_folder), m_fd(std::move(other.m_fd)), m_name(std::move(other.m_name))
{
    // Marking the source with -1 keeps its destructor from unlinking the name this object now
    // owns.
    other.m_folder = -1;
}

TemporaryFile::~TemporaryFile()
{
    // The body runs before the members are destroyed, so the name is unlinked while m_fd is still
    // open.
    if (m_folder != -1)
        ::unlinkat(m_folder, m_name.c_str(), 0);
}

Result<void, Errno> TemporaryFile::commit(const char* name)
{
    TRY(commit_temporary(m_fd, m_folder, m_name.c_str(), name));
    // In place: no longer a temporary file to remove.
    m_folder = -1;
    return {};
}

Result<void, Errno> copy_to_end(int from, int to)
{
    constexpr std::size_t chunk = 1 << 20;
    // The 1 MiB (1048576-byte) buffer is on the heap rather than the stack.
    std::unique_ptr<std::byte[]> buffer(new std::byte[chunk]);
    while (true) {
        const std::size_t n = TRY(read_some(from, {buffer.get(), chunk}));
        if (n == 0)
            return {};
        TRY(write_all(to, {buffer.get(), n}));
    }
}

Result<void, Errno> lock_byte(int fd, off_t at, Wait wait)
{
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    // l_whence is SEEK_SET, so `at` is an absolute offset and exactly one byte is locked.
    range.l_len = 1;
    // The W form waits for the lock, and the plain form fails at once.
    const int command = wait == Wait::Yes ? F_OFD_SETLKW : F_OFD_SETLK;
    int result;
    // A waiting lock can be interrupted by a signal, so EINTR retries the call.
    do
        result = ::fcntl(fd, command, &range);
    while (result != 0 && errno == EINTR);
    return done(result);
}

Result<void, Errno> lock_exclusive(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return done(result);
}

}  // namespace vellomar::base
