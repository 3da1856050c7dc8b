/*
 * An in-memory application handle for command tests. FakeStore keeps JSON values by key under a
 * mutex and copies all of them into `saved` on each successful save. FakeCredentialStore holds at
 * most one secret. FakeAppHandle hands out one shared store and records each store name it was
 * asked to open and each folder it allowed. An error field set by a test makes the matching call
 * return that text instead of doing its work. run_blocking runs the job on the calling thread and
 * always reports success.
 */
#pragma once

// An application handle with an in-memory store and credential store, for the command bodies.

#include "commands/app_handle.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellomar::commands::testing {

class FakeStore final : public Store {
public:
    std::optional<json::Value> get(std::string_view key) const override
    {
        // The lock lets commands on several threads read and write the same store. The std::less<>
        // comparator lets find take the string_view directly, without building a std::string.
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }

    void set(std::string_view key, json::Value value) override
    {
        std::lock_guard lock(m_mutex);
        // insert_or_assign replaces an existing value under the same key, so a second set of
        // "settings" overwrites the first rather than being ignored.
        m_values.insert_or_assign(std::string(key), std::move(value));
    }

    std::expected<void, std::string> save() override
    {
        std::lock_guard lock(m_mutex);
        // A set save_error fails every save and leaves `saved` and save_count as they were.
        // m_values still holds what set put there, so a later get sees the unsaved value.
        if (save_error)
            return std::unexpected(*save_error);
        // A full copy of the values at this save, so later set calls show up here only after the
        // next successful save.
        saved = m_values;
        ++save_count;
        return {};
    }

    // What the last successful save wrote.
    std::map<std::string, json::Value, std::less<>> saved;
    int save_count = 0;
    std::optional<std::string> save_error;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, json::Value, std::less<>> m_values;
};

class FakeCredentialStore final : public CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read() override
    {
        // read_error takes precedence over entry: the read fails even while a secret is held.
        if (read_error)
            return std::unexpected(*read_error);
        return entry;
    }

    std::expected<void, std::string> replace(std::string_view secret) override
    {
        // write_error fails both replace and remove and leaves entry as it was.
        if (write_error)
            return std::unexpected(*write_error);
        entry = std::string(secret);
        return {};
    }

    std::expected<void, std::string> remove() override
    {
        if (write_error)
            return std::unexpected(*write_error);
        entry.reset();
        return {};
    }

    std::optional<std::string> entry;
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
};

class FakeAppHandle final : public AppHandle {
public:
    std::expected<std::shared_ptr<Store>, std::string> open_store(std::string_view file_name) override
    {
        // The name is recorded before the error check, so a test can see what was asked for even
        // when opening fails.
        opened.emplace_back(file_name);
        if (open_error)
            return std::unexpected(*open_error);
        return store;
    }

    std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }

    std::optional<std::expected<void, std::string>> allow_folder(const std::filesystem::path& folder) override
    {
        // Without a window the answer is nullopt, which is neither success nor failure, and
        // nothing is recorded in allowed.
        if (!has_window)
            return std::nullopt;
        // refused is matched on the exact native path text, so the same folder spelled differently
        // is allowed.
        if (auto it = refused.find(folder.native()); it != refused.end())
            return std::unexpected(it->second);
        allowed.push_back(folder.native());
        return std::expected<void, std::string>{};
    }

    CredentialStore& credentials() override { return keys; }

    std::expected<void, std::string> run_blocking(std::function<void()> job) override
    {
        // The job finishes before run_blocking returns, so its effects are visible to the caller
        // at once.
        job();
        return {};
    }

    // The same store object is returned by every open_store call, so values a test sets are what
    // the command reads.
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    FakeCredentialStore keys;
    std::optional<std::string> open_error;
    std::optional<std::filesystem::path> data_dir;
    bool has_window = true;
    // Folders whose widening fails, with the error text.
    std::map<std::string, std::string> refused;

    std::vector<std::string> opened;
    std::vector<std::string> allowed;
};

}  // namespace vellomar::commands::testing
