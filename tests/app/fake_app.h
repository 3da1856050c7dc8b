#pragma once

#include "commands/app_handle.h"

#include <stdexcept>

namespace vellomar::app::testing {

// A handle that reaches nothing: the dispatcher's tests never get as far as a body that uses it.
class FakeApp final : public commands::AppHandle {
public:
    std::expected<std::shared_ptr<commands::Store>, std::string> open_store(std::string_view) override
    {
        return std::unexpected(std::string("no store in this test"));
    }
    std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
    std::optional<std::expected<void, std::string>> allow_folder(const std::filesystem::path&) override
    {
        return std::nullopt;
    }
    commands::CredentialStore& credentials() override { throw std::logic_error("no credential store in this test"); }
    std::expected<void, std::string> run_blocking(std::function<void()> job) override
    {
        job();
        return {};
    }
};

}  // namespace vellomar::app::testing
