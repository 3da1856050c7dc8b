#pragma once

// A tmpfs of the given options ("size=1m", "size=1m,nr_inodes=8") mounted at a folder, which is
// made first: a disk that fills up, or a mount point that cannot be removed. Unmounted again at
// the end. Mounting needs root; the tests skip with refusal() otherwise.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace vellomar::testing {

class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& at, const std::string& options) : m_at(at)
    {
        std::filesystem::create_directories(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m_refusal = std::strerror(errno);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem()
    {
        if (!m_refusal)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }

    // Why it could not be mounted, or nothing.
    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    std::filesystem::path m_at;
    std::optional<std::string> m_refusal;
};

}  // namespace vellomar::testing
