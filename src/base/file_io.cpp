#include "base/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace vellomar::base {

Result<std::size_t, Errno> read_some(int fd, std::span<std::byte> into)
{
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::unexpected(errno);
    }
}

Result<std::size_t, Errno> read_full(int fd, std::span<std::byte> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const std::size_t n = TRY(read_some(fd, into.subspan(done)));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

Result<std::string, Errno> read_to_end(int fd, std::size_t size_hint)
{
    // One byte more than the hint, so that the end of a file of that size is seen within the
    // first buffer and no second allocation is made.
    std::size_t capacity = size_hint > 0 ? size_hint + 1 : 64 * 1024;
    std::string bytes;
    for (;;) {
        const std::size_t have = bytes.size();
        Errno error = 0;
        // Filled by the reads straight away, never zero-filled first.
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
            auto n = read_full(fd, std::as_writable_bytes(std::span(data + have, size - have)));
            if (!n) {
                error = n.error();
                return have;
            }
            return have + *n;
        });
        if (error != 0)
            return std::unexpected(error);
        if (bytes.size() < capacity)
            return bytes;
        capacity *= 2;
    }
}

Result<void, Errno> write_all(int fd, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace vellomar::base
