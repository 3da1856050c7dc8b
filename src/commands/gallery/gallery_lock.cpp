#include "commands/gallery/gallery_lock.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::commands::gallery {

struct GalleryLock::Entry {
    bool held = false;
    // Those waiting, first come first; a release hands the lock to the first one directly.
    std::deque<Wakeup> waiting;
    std::size_t users = 0;
};

namespace {

// Entries exist while someone holds or waits for them, so the table stays as small as the number
// of galleries being worked on. unordered_map keeps its elements in place when it grows.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, GalleryLock::Entry> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Takes this scope's byte of the lock file, waiting on the blocking pool while another process
// holds it. An empty descriptor when the file cannot be had.
Task<FileDescriptor> lock_between_processes(AppHandle& app, const Folder& gallery_dir, GalleryLock::Scope scope)
{
    // Without blocking and without following a link: whatever stands in the lock file's place
    // must not hold the command up or lead out of the gallery.
    FileDescriptor fd(::openat(gallery_dir.fd(), lock_file_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               0666));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        co_return FileDescriptor();
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = scope == GalleryLock::Scope::Metadata ? 0 : 1;
    range.l_len = 1;
    auto lock = [&](int command) {
        int result;
        do
            result = ::fcntl(fd.get(), command, &range);
        while (result != 0 && errno == EINTR);
        return result == 0;
    };
    if (lock(F_OFD_SETLK))
        co_return fd;
    if (errno != EAGAIN && errno != EACCES)
        co_return FileDescriptor();
    bool locked = false;
    auto wait = app.run_blocking([&] { locked = lock(F_OFD_SETLKW); });
    auto waited = co_await std::move(wait);
    if (!waited || !locked)
        co_return FileDescriptor();
    co_return fd;
}

}  // namespace

Task<GalleryLock> GalleryLock::acquire(AppHandle& app, const Folder& gallery_dir, Scope scope)
{
    std::string key = (scope == Scope::Metadata ? "m:" : "i:") + gallery_dir.identity();
    Registry& table = registry();
    Entry* entry;
    bool had = false;
    {
        std::lock_guard guard(table.mutex);
        entry = &table.entries[key];
        ++entry->users;
        had = !std::exchange(entry->held, true);
    }
    if (!had) {
        auto park = [&](Wakeup wakeup) {
            std::unique_lock guard(table.mutex);
            if (!std::exchange(entry->held, true)) {
                // Released between the look above and now.
                guard.unlock();
                wakeup();
                return;
            }
            entry->waiting.push_back(std::move(wakeup));
        };
        auto parked = suspend(park);
        co_await std::move(parked);
    }
    GalleryLock lock(std::move(key), entry);
    lock.m_file = co_await lock_between_processes(app, gallery_dir, scope);
    co_return lock;
}

GalleryLock::GalleryLock(GalleryLock&& other) noexcept
    : m_key(std::move(other.m_key)), m_entry(other.m_entry), m_file(std::move(other.m_file))
{
    other.m_entry = nullptr;
}

GalleryLock::~GalleryLock()
{
    if (m_entry == nullptr)
        return;
    if (m_file.get() >= 0)
        m_file.close();
    Wakeup next;
    {
        Registry& table = registry();
        std::lock_guard guard(table.mutex);
        if (!m_entry->waiting.empty()) {
            // Stays held: it passes to the first one waiting.
            next = std::move(m_entry->waiting.front());
            m_entry->waiting.pop_front();
        } else {
            m_entry->held = false;
        }
        if (--m_entry->users == 0)
            table.entries.erase(m_key);
    }
    if (next)
        next();
}

}  // namespace vellomar::commands::gallery
