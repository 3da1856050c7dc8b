#pragma once

// File permissions that hold for root too. The tests run as root in CI, where the capabilities
// that override file modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) make every folder searchable
// and writable. While a PermissionsHeld lives, the calling thread goes without them, so that a
// folder of mode 0 refuses it as it refuses any user. Capabilities belong to one thread: the code
// under test must run on the calling thread (a command run by wait_for that waits for no job).

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vellomar::testing {

class PermissionsHeld {
public:
    PermissionsHeld()
    {
        if (::geteuid() != 0) {
            m_ok = true;
            return;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        if (::syscall(SYS_capset, &header, reduced) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_ok = m_dropped = true;
    }
    PermissionsHeld(const PermissionsHeld&) = delete;
    PermissionsHeld& operator=(const PermissionsHeld&) = delete;
    ~PermissionsHeld()
    {
        if (!m_dropped)
            return;
        // Still permitted: taking them back into the effective set needs nothing more.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }

    // Whether file modes now hold for this thread; why not otherwise.
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
    bool m_dropped = false;
    std::string m_error;
};

}  // namespace vellomar::testing
