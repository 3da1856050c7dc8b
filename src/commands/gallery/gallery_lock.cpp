#include "commands/gallery/gallery_lock.h"

#include "base/file_system.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>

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
Task<base::UniqueFd> lock_between_processes(AppHandle& app, const Folder& gallery_dir, GalleryLock::Scope scope)
{
    // Without blocking and without following a link: whatever stands in the lock file's place
    // must not hold the command up or lead out of the gallery.
    auto file = base::open_regular(gallery_dir.fd(), lock_file_name, O_RDWR | O_CREAT | O_NOFOLLOW, 0666,
                                   base::ThenBlocking::No);
    if (!file)
        co_return base::UniqueFd();
    const int fd = file->fd.get();
    const off_t at = scope == GalleryLock::Scope::Metadata ? 0 : 1;
    auto taken = base::lock_byte(fd, at, base::Wait::No);
    if (taken)
        co_return std::move(file->fd);
    if (taken.error() != EAGAIN && taken.error() != EACCES)
        co_return base::UniqueFd();
    bool locked = false;
    auto wait = app.run_blocking([&] { locked = base::lock_byte(fd, at, base::Wait::Yes).has_value(); });
    auto waited = co_await std::move(wait);
    if (!waited || !locked)
        co_return base::UniqueFd();
    co_return std::move(file->fd);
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
