#pragma once

#include "base/result.h"

#include <utility>

namespace vellomar::base {

// An errno value: why a system call failed.
using Errno = int;

// An owned file descriptor, closed on every way out.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held, if any, and takes `fd` instead.
    void reset(int fd = -1);
    // Closes now, so that a failing close (a delayed write error) can be reported. The descriptor
    // is gone either way.
    Result<void, Errno> close();

private:
    int m_fd = -1;
};

}  // namespace vellomar::base
