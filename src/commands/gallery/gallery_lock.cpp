#include "commands/gallery/gallery_lock.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::commands::gallery {

struct GalleryLock::Entry {
    std::mutex mutex;
    std::size_t users = 0;
};

namespace {

// Entries exist while someone holds or waits for them, so the table stays as small as the number
// of galleries being worked on. unordered_map keeps its elements in place when it grows.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, GalleryLock::Entry> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The lock file with this scope's byte locked, or an empty descriptor when it cannot be had.
FileDescriptor lock_between_processes(const Folder& gallery_dir, GalleryLock::Scope scope) {
    // Without blocking and without following a link: whatever stands in the lock file's place
    // must not hold the command up or lead out of the gallery.
    FileDescriptor fd(::openat(gallery_dir.fd(), lock_file_name,
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileDescriptor();
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = scope == GalleryLock::Scope::Metadata ? 0 : 1;
    range.l_len = 1;
    int result;
    do
        result = ::fcntl(fd.get(), F_OFD_SETLKW, &range);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return FileDescriptor();
    return fd;
}

}  // namespace

GalleryLock GalleryLock::acquire(const Folder& gallery_dir, Scope scope) {
    std::string key = (scope == Scope::Metadata ? "m:" : "i:") + gallery_dir.identity();
    Registry& table = registry();
    Entry* entry;
    {
        std::lock_guard guard(table.mutex);
        entry = &table.entries[key];
        ++entry->users;
    }
    entry->mutex.lock();
    GalleryLock lock(std::move(key), entry);
    lock.m_file = lock_between_processes(gallery_dir, scope);
    return lock;
}

GalleryLock::GalleryLock(GalleryLock&& other) noexcept
    : m_key(std::move(other.m_key)), m_entry(other.m_entry), m_file(std::move(other.m_file)) {
    other.m_entry = nullptr;
}

GalleryLock::~GalleryLock() {
    if (m_entry == nullptr)
        return;
    if (m_file.get() >= 0)
        m_file.close();
    m_entry->mutex.unlock();
    Registry& table = registry();
    std::lock_guard guard(table.mutex);
    if (--m_entry->users == 0)
        table.entries.erase(m_key);
}

}  // namespace vellomar::commands::gallery
