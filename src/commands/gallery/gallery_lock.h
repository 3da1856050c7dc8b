#pragma once

// Serialises the commands that work on one gallery at the same time.
//
// Every command reads metadata.json, changes it and writes it back whole; two of them running
// side by side on one gallery would each write the record they read, and the later write would
// drop the earlier change. Holding the gallery's Metadata lock from the read to the write makes
// each rewrite see the one before it. Imports hold the Import lock for their whole run so that
// two imports never count the same base number; an import takes the Metadata lock only for its
// cover rewrite, so an edit never waits for an import's thumbnails.
//
// The locks live in this process: they order the commands of one application run.

#include <filesystem>
#include <string>

namespace vellomar::commands::gallery {

class GalleryLock {
public:
    enum class Scope { Metadata, Import };

    // Blocks until the lock of this gallery folder and scope is free. Folders are told apart by
    // their canonical path, so two spellings of one folder share one lock.
    static GalleryLock acquire(const std::filesystem::path& gallery_dir, Scope scope = Scope::Metadata);

    GalleryLock(GalleryLock&& other) noexcept;
    GalleryLock& operator=(GalleryLock&&) = delete;
    GalleryLock(const GalleryLock&) = delete;
    GalleryLock& operator=(const GalleryLock&) = delete;
    ~GalleryLock();

    struct Entry;

private:
    GalleryLock(std::string key, Entry* entry) : m_key(std::move(key)), m_entry(entry) {}

    std::string m_key;
    Entry* m_entry;
};

}  // namespace vellomar::commands::gallery
