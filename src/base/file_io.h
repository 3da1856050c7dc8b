#pragma once

// Reading and writing through a descriptor, resumed when a signal interrupts a call. Failures are
// the errno of the call that failed: each caller words its own error text.

#include "base/result.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vellomar::base {

// One read(2): the count read, 0 at the end of the file.
[[nodiscard]] Result<std::size_t, Errno> read_some(int fd, std::span<std::byte> into);

// Reads until `into` is full or the file ends: the count read, short only at the end.
[[nodiscard]] Result<std::size_t, Errno> read_full(int fd, std::span<std::byte> into);

// The rest of the file, to its end. `size_hint` is what the caller expects (a regular file's
// size): a file of that size is read into one allocation; one that says nothing of its size
// (a pipe, a file of /proc) or grows meanwhile is read all the same.
[[nodiscard]] Result<std::string, Errno> read_to_end(int fd, std::size_t size_hint = 0);

// Writes all of `bytes`, after short writes too.
[[nodiscard]] Result<void, Errno> write_all(int fd, std::span<const std::byte> bytes);

[[nodiscard]] inline Result<void, Errno> write_all(int fd, std::string_view text)
{
    return write_all(fd, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace vellomar::base
