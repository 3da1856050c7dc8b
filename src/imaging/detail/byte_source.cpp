/*
 * Reads bytes at any offset from memory or from a file descriptor. FileSource::open records the
 * file's size at opening, which size() and read_all use from then on; a failed read sets a flag
 * that read_all turns into an error.
 */
#include "imaging/detail/byte_source.h"

#include "base/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace vellomar::imaging::detail {

std::vector<std::uint8_t> ByteSource::read_prefix(std::size_t max_bytes) const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, size())));
    // Cut to what read_at returned, in case the source delivers less than its size.
    bytes.resize(read_at(0, bytes));
    return bytes;
}

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // Past the end reads nothing; otherwise the copy stops at the end: 10 bytes, offset 8 and 4
    // wanted gives 2.
    if (offset >= m_bytes.size())
        return 0;
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_bytes.size() - offset));
    std::memcpy(out.data(), m_bytes.data() + offset, n);
    return n;
}

Result<FileSource> FileSource::open(const std::filesystem::path& path)
{
    // Opening a FIFO would wait for a writer for ever; reading a device such as /dev/zero never
    // ends. Only the descriptor's own type counts, not the name's.
    auto file = base::open_regular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (!file) {
        const base::FileRefusal& refusal = file.error();
        if (refusal.step == base::FileRefusal::Step::Open)
            return failure("unable to open \"" + path.string() + "\": " + std::strerror(refusal.error));
        // The system's reason when there is one; with none, a folder is named as such and anything
        // else as not a regular file.
        const std::string why = refusal.error != 0      ? std::strerror(refusal.error)
                                : S_ISDIR(refusal.mode) ? std::strerror(EISDIR)
                                                        : "not a regular file";
        return failure("unable to read \"" + path.string() + "\": " + why);
    }
    return FileSource(std::move(file->fd), static_cast<std::uint64_t>(file->info.st_size));
}

std::string FileSource::descriptor_path() const { return "/proc/self/fd/" + std::to_string(m_fd.get()); }

Result<std::vector<std::uint8_t>> FileSource::read_all() const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_size));
    bytes.resize(read_at(0, bytes));
    // The flag is never cleared, so a read that failed earlier on this source also fails this
    // call; the text is always that of EIO.
    if (m_error)
        return failure(std::string("read error: ") + std::strerror(EIO));
    return bytes;
}

std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    const base::ReadAt read = base::read_full_at(m_fd.get(), std::as_writable_bytes(out), offset);
    if (read.error != 0)
        m_error = true;
    return read.count;
}

}  // namespace vellomar::imaging::detail
