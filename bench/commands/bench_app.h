/*
 * BenchApp builds one BenchStore and hands it out for every store name. That store answers only
 * the key "settings", with an object fixed by the constructor, and drops writes and saves, so each
 * command call sees the same settings. Credentials always read as absent, there is no application
 * data folder, and folder grants answer nullopt.
 */
#pragma once

// A stand-in for the shell for the benchmarks: settings naming the local root folder (and a
// watermark file when given) in memory, no window, blocking jobs run on the calling thread.

#include "commands/app_handle.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vellomar::bench {

class BenchStore : public commands::Store {
public:
    BenchStore(const std::filesystem::path& root, const std::optional<std::string>& watermark)
        : m_settings(json::Object{}) {
        m_settings.as_object().emplace("localRootFolder", root.string());
        // The owner object is added whenever the optional holds a value, even an empty string;
        // with nullopt the settings carry only localRootFolder.
        if (watermark) {
            json::Object owner;
            owner.emplace("watermarkPath", *watermark);
            m_settings.as_object().emplace("owner", std::move(owner));
        }
    }
    // Any key other than "settings" reads as absent, as from a store that never held it.
    std::optional<json::Value> get(std::string_view key) const override {
        if (key == "settings")
            return m_settings;
        return std::nullopt;
    }
    // Writes are dropped, so a command that saves settings does not change what later calls read.
    void set(std::string_view, json::Value) override {}
    std::expected<void, std::string> save() override { return {}; }

private:
    json::Value m_settings;
};

class NoCredentials : public commands::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read() override { return std::nullopt; }
    std::expected<void, std::string> replace(std::string_view) override { return {}; }
    std::expected<void, std::string> remove() override { return {}; }
};

class BenchApp : public commands::AppHandle {
public:
    explicit BenchApp(const std::filesystem::path& root, const std::optional<std::string>& watermark = std::nullopt)
        : m_store(std::make_shared<BenchStore>(root, watermark)) {}
    // The store name is ignored: every call returns the same shared store, so all callers share
    // one settings object.
    std::expected<std::shared_ptr<commands::Store>, std::string> open_store(std::string_view) override { return m_store; }
    std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
    std::optional<std::expected<void, std::string>> allow_folder(const std::filesystem::path&) override {
        return std::nullopt;
    }
    commands::CredentialStore& credentials() override { return m_credentials; }
    // The job has finished before this returns, and an exception from it reaches the caller rather
    // than becoming an error value.
    std::expected<void, std::string> run_blocking(std::function<void()> job) override {
        job();
        return {};
    }

private:
    std::shared_ptr<commands::Store> m_store;
    NoCredentials m_credentials;
};

}  // namespace vellomar::bench
