#include "imaging/detail/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::imaging::detail {

std::vector<std::uint8_t> ByteSource::read_prefix(std::size_t max_bytes) const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, size())));
    bytes.resize(read_at(0, bytes));
    return bytes;
}

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (offset >= m_bytes.size())
        return 0;
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_bytes.size() - offset));
    std::memcpy(out.data(), m_bytes.data() + offset, n);
    return n;
}

Result<FileSource> FileSource::open(const std::filesystem::path& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever; reading a device such as
    // /dev/zero never ends. Only the descriptor's own type counts, not the name's.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure("unable to open \"" + path.string() + "\": " + std::strerror(errno));
    struct stat st {};
    const int failed = ::fstat(fd, &st) != 0 ? errno : 0;
    if (failed != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const std::string why = failed != 0           ? std::strerror(failed)
                                : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                                      : "not a regular file";
        return failure("unable to read \"" + path.string() + "\": " + why);
    }
    // A regular file never blocks; clear the flag all the same for whoever shares the descriptor.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return FileSource(fd, static_cast<std::uint64_t>(st.st_size));
}

std::string FileSource::descriptor_path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

Result<std::vector<std::uint8_t>> FileSource::read_all() const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_size));
    bytes.resize(read_at(0, bytes));
    if (m_error)
        return failure(std::string("read error: ") + std::strerror(EIO));
    return bytes;
}

FileSource::FileSource(FileSource&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_error(other.m_error)
{
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = true;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace vellomar::imaging::detail
