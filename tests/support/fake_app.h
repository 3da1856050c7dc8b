#pragma once

// The one stand-in for the shell in the native tests: an in-memory settings store and credential
// store, a window whose file scope records what it is asked to widen, and a small pool of its own
// for blocking jobs. Every part can be told to fail.

#include "commands/app_handle.h"
#include "commands/task.h"

#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellomar::testing {

class FakeStore final : public commands::Store {
public:
    std::optional<json::Value> get(std::string_view key) const override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }

    void set(std::string_view key, json::Value value) override
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(std::string(key), std::move(value));
    }

    Status save() override
    {
        std::lock_guard lock(m_mutex);
        if (save_error)
            return failure(*save_error);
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

class FakeCredentialStore final : public commands::CredentialStore {
public:
    Result<std::optional<std::string>> read() override
    {
        if (read_error)
            return failure(*read_error);
        return entry;
    }

    Status replace(std::string_view secret) override
    {
        if (write_error)
            return failure(*write_error);
        entry = std::string(secret);
        return {};
    }

    Status remove() override
    {
        if (write_error)
            return failure(*write_error);
        entry.reset();
        return {};
    }

    std::optional<std::string> entry;
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
};

class FakeApp final : public commands::AppHandle {
public:
    FakeApp() = default;
    // Settings naming `root` as the local root folder; blocking jobs on `job_threads` threads.
    explicit FakeApp(const std::filesystem::path& root, std::size_t job_threads = 4) : m_job_threads(job_threads)
    {
        store->set("settings", json::Object{{"localRootFolder", json::Value(root.string())}});
    }
    ~FakeApp() override
    {
        release_jobs();
        if (m_jobs)
            m_jobs->join();
    }

    Result<std::shared_ptr<commands::Store>> open_store(std::string_view file_name) override
    {
        {
            std::lock_guard lock(m_mutex);
            opened.emplace_back(file_name);
        }
        if (open_error)
            return failure(*open_error);
        return store;
    }

    std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }

    std::optional<Status> allow_folder(const std::filesystem::path& folder) override
    {
        if (!has_window)
            return std::nullopt;
        if (auto it = refused.find(folder.native()); it != refused.end())
            return failure(it->second);
        std::lock_guard lock(m_mutex);
        allowed.push_back(folder.native());
        return Status{};
    }

    commands::CredentialStore& credentials() override { return keys; }

    commands::Task<Status> run_blocking(std::function<void()> job) override
    {
        if (job_error)
            co_return failure(*job_error);
        const int number = m_jobs_asked++;
        auto done = commands::run_on(jobs(), [this, number, job = std::move(job)] {
            {
                std::unique_lock lock(m_mutex);
                ++m_jobs_held;
                m_jobs_changed.notify_all();
                m_jobs_changed.wait(lock, [&] { return !m_holding; });
                --m_jobs_held;
            }
            if (before_job)
                before_job(number);
            job();
        });
        co_return co_await std::move(done);
    }

    // While held, a blocking job that starts waits before it runs: a test's long job.
    void hold_jobs()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release_jobs()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_jobs_changed.notify_all();
    }
    // Waits until `count` jobs wait to run; false when they do not within `limit`.
    bool jobs_held(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_jobs_changed.wait_for(lock, limit, [&] { return m_jobs_held >= count; });
    }

    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    FakeCredentialStore keys;
    // The store cannot be opened: open_store fails with this text.
    std::optional<std::string> open_error;
    std::optional<std::filesystem::path> data_dir;
    bool has_window = true;
    // Folders whose widening fails, with the error text.
    std::map<std::string, std::string> refused;
    // Every blocking job ends abnormally with this text instead of running.
    std::optional<std::string> job_error;
    // Runs on a blocking job's thread just before the job, with the job's number: 0 for the first
    // asked for, and so on.
    std::function<void(int)> before_job;

    // What was asked of it, in order.
    std::vector<std::string> opened;
    std::vector<std::string> allowed;

private:
    std::mutex m_mutex;
    std::condition_variable m_jobs_changed;
    bool m_holding = false;
    int m_jobs_held = 0;
    std::atomic<int> m_jobs_asked = 0;
    // Made at the first job: a process with threads takes malloc's slower path, which would weigh
    // on every benchmark of a command that runs no job.
    asio::any_io_executor jobs()
    {
        std::lock_guard lock(m_mutex);
        if (!m_jobs)
            m_jobs.emplace(m_job_threads);
        return m_jobs->get_executor();
    }

    std::size_t m_job_threads = 4;
    std::optional<asio::thread_pool> m_jobs;
};

}  // namespace vellomar::testing
