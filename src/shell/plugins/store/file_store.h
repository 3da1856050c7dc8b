#pragma once

#include "base/result.h"
#include "commands/stores.h"
#include "json/value.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::shell::plugins {

// Which file a path names, whatever its content: device and inode.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// A key-value store kept in memory and written whole to one JSON file.
class FileStore final : public commands::Store {
public:
    // Reads the file once. A missing or unreadable file, or one that does not hold a JSON object,
    // gives an empty store without complaint: the next save replaces it whole. Only a regular
    // file is read, opened without blocking, so a pipe or a device in its place cannot hang or
    // exhaust the run.
    static Result<std::shared_ptr<FileStore>> open(std::filesystem::path path);

    std::optional<json::Value> get(std::string_view key) const override;
    void set(std::string_view key, json::Value value) override;

    // Writes the whole store (two-blank indentation, keys sorted, no final line break), creating
    // its folder first. The new file replaces the old one by a rename, so a crash at any moment
    // leaves either the old content or the new one, never a mix. The write holds an flock on the
    // folder, so writers in other processes (the command harness, a second window) take turns.
    // A file that could not be read is first kept beside itself (".unreadable", then
    // ".unreadable.1"...) with one line on standard error: what we could not read is not lost.
    Status save() override;

    // Whether the store holds a value that its file does not: set since it was read or last saved.
    bool changed() const;

    const std::filesystem::path& path() const { return m_path; }

private:
    FileStore(std::filesystem::path path, json::Object entries, std::optional<FileIdentity> unreadable);

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    json::Object m_entries;
    bool m_changed = false;
    // The file found where the store lives that could not be read, until it is kept aside; known
    // by its identity, so that a file another process wrote there meanwhile is not taken for it.
    std::optional<FileIdentity> m_unreadable;
};

// The stores of one run, one per file name in one folder: every opening of a name gets the
// store read at its first opening.
class StoreRegistry {
public:
    // Without a folder (the system names no application data folder) every opening fails.
    explicit StoreRegistry(std::optional<std::filesystem::path> folder);

    // A plain file name (no folder part, not "." or "..").
    Result<std::shared_ptr<FileStore>> open(std::string_view file_name);

    // The exit write: saves every store of the run that changed since it was read or last saved,
    // each with its content now; a store that was only read is left alone, so an older copy in
    // memory never overwrites what another process saved meanwhile. Tries them all; the error
    // lists each store that failed.
    Status save_all();

private:
    const std::optional<std::filesystem::path> m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<FileStore>, std::less<>> m_stores;
};

}  // namespace vellomar::shell::plugins
