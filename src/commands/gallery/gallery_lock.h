#pragma once

// Serialises the commands that work on one gallery at the same time, in this process and in
// every other one (a second window, the command harness beside the window).
//
// Every command reads metadata.json, changes it and writes it back whole; two of them running
// side by side on one gallery would each write the record they read, and the later write would
// drop the earlier change. Holding the gallery's Metadata lock from the read to the write makes
// each rewrite see the one before it. Imports hold the Import lock for their whole run so that
// two imports never count the same base number; an import takes the Metadata lock only for its
// cover rewrite, so an edit never waits for an import's thumbnails. Whoever needs both takes
// Import first.
//
// Between processes the lock is a lock on one byte per scope of a lock file in the gallery
// folder. Such locks belong to an open file description, and each acquisition opens the file
// anew; the commands of one process also meet at a queue of their own first, so that they queue
// here rather than in the kernel.
//
// Waiting never holds a thread of the run time's workers: a command waiting for another command
// of this process is suspended in the queue, and one waiting for another process waits on the
// blocking pool.

#include "commands/app_handle.h"
#include "commands/gallery/files.h"
#include "commands/task.h"

#include <optional>
#include <string>

namespace vellomar::commands::gallery {

// In the gallery folder; nothing lists the gallery folder's own entries as pictures.
inline constexpr char lock_file_name[] = ".vellomar.lock";

class GalleryLock {
public:
    enum class Scope { Metadata, Import };

    // Ends when the lock of this gallery folder and scope is had; the commands of this process have
    // it in the order in which they asked. Folders are told apart by their device and inode, so
    // every path to one folder shares one lock. When the lock file cannot be opened (a folder
    // without write access, where no record can be rewritten anyway) only this process's lock is
    // taken.
    static Task<GalleryLock> acquire(AppHandle& app, const Folder& gallery_dir, Scope scope = Scope::Metadata);

    GalleryLock(GalleryLock&& other) noexcept;
    GalleryLock& operator=(GalleryLock&&) = delete;
    GalleryLock(const GalleryLock&) = delete;
    GalleryLock& operator=(const GalleryLock&) = delete;
    ~GalleryLock();

    // Whether the lock is also held between processes (the lock file could be had).
    bool between_processes() const { return m_file.get() >= 0; }

    struct Entry;

private:
    GalleryLock(std::string key, Entry* entry) : m_key(std::move(key)), m_entry(entry) {}

    std::string m_key;
    Entry* m_entry;
    // Closing it releases the lock between processes.
    base::UniqueFd m_file;
};

}  // namespace vellomar::commands::gallery
