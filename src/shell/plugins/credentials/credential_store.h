#pragma once

#include "base/result.h"
#include "commands/stores.h"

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

    Result<std::optional<std::string>> read() override;
    Status replace(std::string_view secret) override;
    Status remove() override;

private:
    std::string m_identifier;
    // libsecret is thread-safe, but a read racing a replace should see one or the other whole.
    std::mutex m_mutex;
};

// The same contract in memory, for tests of the code that uses a credential store. A failure set
// with fail_with() is answered by every operation until it is cleared.
class MemoryCredentialStore final : public commands::CredentialStore {
public:
    Result<std::optional<std::string>> read() override;
    Status replace(std::string_view secret) override;
    Status remove() override;

    void fail_with(std::optional<std::string> error);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_secret;
    std::optional<std::string> m_failure;
};

}  // namespace vellomar::shell::plugins
