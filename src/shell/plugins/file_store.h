#pragma once

#include "commands/app_handle.h"
#include "json/value.h"

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::shell::plugins {

// A key-value store kept in memory and written whole to one JSON file.
class FileStore final : public commands::Store {
public:
    // Reads the file once. A missing or unreadable file, or one that does not hold a JSON object,
    // gives an empty store without complaint: the next save replaces it whole.
    static std::expected<std::shared_ptr<FileStore>, std::string> open(std::filesystem::path path);

    std::optional<json::Value> get(std::string_view key) const override;
    void set(std::string_view key, json::Value value) override;

    // Writes the whole store (two-blank indentation, keys sorted, no final line break), creating
    // its folder first. The new file replaces the old one by a rename, so a crash at any moment
    // leaves either the old content or the new one, never a mix.
    std::expected<void, std::string> save() override;

    const std::filesystem::path& path() const { return m_path; }

private:
    FileStore(std::filesystem::path path, json::Object entries);

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    json::Object m_entries;
};

// The stores of one run, one per file name in one folder: every opening of a name gets the
// store read at its first opening.
class StoreRegistry {
public:
    // Without a folder (the system names no application data folder) every opening fails.
    explicit StoreRegistry(std::optional<std::filesystem::path> folder);

    // A plain file name (no folder part, not "." or "..").
    std::expected<std::shared_ptr<FileStore>, std::string> open(std::string_view file_name);

    // The exit write: saves every store opened during the run, each with its content now.
    // Tries them all; the error lists each store that failed.
    std::expected<void, std::string> save_all();

private:
    const std::optional<std::filesystem::path> m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<FileStore>, std::less<>> m_stores;
};

}  // namespace vellomar::shell::plugins
