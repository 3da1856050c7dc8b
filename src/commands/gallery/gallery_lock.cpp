#include "commands/gallery/gallery_lock.h"

#include <mutex>
#include <system_error>
#include <unordered_map>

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

std::string lock_key(const std::filesystem::path& gallery_dir, GalleryLock::Scope scope) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(gallery_dir, ec);
    if (ec)
        canonical = std::filesystem::absolute(gallery_dir, ec).lexically_normal();
    std::string key = scope == GalleryLock::Scope::Metadata ? "m:" : "i:";
    key += canonical.native();
    return key;
}

}  // namespace

GalleryLock GalleryLock::acquire(const std::filesystem::path& gallery_dir, Scope scope) {
    std::string key = lock_key(gallery_dir, scope);
    Registry& table = registry();
    Entry* entry;
    {
        std::lock_guard guard(table.mutex);
        entry = &table.entries[key];
        ++entry->users;
    }
    entry->mutex.lock();
    return GalleryLock(std::move(key), entry);
}

GalleryLock::GalleryLock(GalleryLock&& other) noexcept
    : m_key(std::move(other.m_key)), m_entry(other.m_entry) {
    other.m_entry = nullptr;
}

GalleryLock::~GalleryLock() {
    if (m_entry == nullptr)
        return;
    m_entry->mutex.unlock();
    Registry& table = registry();
    std::lock_guard guard(table.mutex);
    if (--m_entry->users == 0)
        table.entries.erase(m_key);
}

}  // namespace vellomar::commands::gallery
