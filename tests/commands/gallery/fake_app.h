/*
 * Test doubles for AppHandle. FakeStore keeps values in a map behind a mutex, so threads sharing
 * one FakeApp can read settings together. FakeCredentials stores nothing and reports success.
 * FakeApp gives every open_store call the same shared store, preloaded with the root folder when
 * one is given, and can be told to fail opening the store or every blocking job.
 */
#pragma once

// A stand-in for the shell: an in-memory settings store, no window, jobs run inline.

#include "commands/app_handle.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace vellomar::commands::testing {

class FakeStore : public Store {
public:
    // The string_view key is looked up without building a std::string, which the std::less<>
    // comparator on m_values makes possible.
    std::optional<json::Value> get(std::string_view key) const override {
        std::lock_guard guard(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }
    void set(std::string_view key, json::Value value) override {
        std::lock_guard guard(m_mutex);
        // A repeated key overwrites the earlier value.
        m_values.insert_or_assign(std::string(key), std::move(value));
    }
    // Nothing is persisted; saving always succeeds.
    std::expected<void, std::string> save() override { return {}; }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, json::Value, std::less<>> m_values;
};

class FakeCredentials : public CredentialStore {
public:
    // Reports that no credential is stored.
    std::expected<std::optional<std::string>, std::string> read() override { return std::nullopt; }
    std::expected<void, std::string> replace(std::string_view) override { return {}; }
    std::expected<void, std::string> remove() override { return {}; }
};

class FakeApp : public AppHandle {
public:
    // No settings key at all, so the commands report "Settings not found".
    FakeApp() = default;
    // Settings naming `root` as the local root folder.
    explicit FakeApp(const std::filesystem::path& root) {
        m_store->set("settings", json::Object{{"localRootFolder", json::Value(root.string())}});
    }

    FakeStore& store() { return *m_store; }
    void fail_store_with(std::string text) { m_store_error = std::move(text); }
    // Every blocking job ends abnormally with this text instead of running.
    void fail_jobs_with(std::string text) { m_job_error = std::move(text); }

    // The store name is ignored: every name yields the one shared FakeStore.
    std::expected<std::shared_ptr<Store>, std::string> open_store(std::string_view) override {
        if (m_store_error)
            return std::unexpected(*m_store_error);
        return m_store;
    }
    std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
    std::optional<std::expected<void, std::string>> allow_folder(const std::filesystem::path&) override {
        return std::nullopt;
    }
    CredentialStore& credentials() override { return m_credentials; }
    // The job runs on the calling thread. A std::exception becomes an error carrying its what()
    // text; other exceptions propagate.
    std::expected<void, std::string> run_blocking(std::function<void()> job) override {
        if (m_job_error)
            return std::unexpected(*m_job_error);
        try {
            job();
        } catch (const std::exception& e) {
            return std::unexpected(std::string(e.what()));
        }
        return {};
    }

private:
    std::shared_ptr<FakeStore> m_store = std::make_shared<FakeStore>();
    std::optional<std::string> m_store_error;
    std::optional<std::string> m_job_error;
    FakeCredentials m_credentials;
};

}  // namespace vellomar::commands::testing
