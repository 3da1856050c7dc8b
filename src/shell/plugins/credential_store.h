#pragma once

#include "commands/app_handle.h"

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::shell::plugins {

// The studio's access key in the Secret Service (gnome-keyring, KWallet...), as one item of the
// application's own schema in the default collection. Error texts carry the service's message,
// never the key.
class SecretCredentialStore final : public commands::CredentialStore {
public:
    // `identifier` names the schema (another program finds the item by it), so it must stay the
    // same between releases.
    explicit SecretCredentialStore(std::string_view identifier);

    std::expected<std::optional<std::string>, std::string> read() override;
    std::expected<void, std::string> replace(std::string_view secret) override;
    std::expected<void, std::string> remove() override;

private:
    std::string m_identifier;
    // libsecret is thread-safe, but a read racing a replace should see one or the other whole.
    std::mutex m_mutex;
};

// The same contract in memory, for tests of the code that uses a credential store. A failure set
// with fail_with() is answered by every operation until it is cleared.
class MemoryCredentialStore final : public commands::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read() override;
    std::expected<void, std::string> replace(std::string_view secret) override;
    std::expected<void, std::string> remove() override;

    void fail_with(std::optional<std::string> error);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_secret;
    std::optional<std::string> m_failure;
};

}  // namespace vellomar::shell::plugins
