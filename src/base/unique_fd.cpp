#include "base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace vellomar::base {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

Result<void, Errno> UniqueFd::close()
{
    // Linux releases the descriptor even when close fails, so it is never tried twice.
    if (::close(std::exchange(m_fd, -1)) != 0)
        return std::unexpected(errno);
    return {};
}

}  // namespace vellomar::base
