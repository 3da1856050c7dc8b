#pragma once

// The stores the shell hands to the commands. No asio here: the store implementations below the
// shell's plug-ins include this and nothing of the run time.

#include "base/result.h"
#include "json/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::commands {

// A key-value store as the store plug-in hands it out: one per file name for the whole run,
// shared by every command; its own lock serialises get, set and save.
class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<json::Value> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, json::Value value) = 0;
    virtual Status save() = 0;
};

// The application's one entry in the system's credential store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Nothing when the entry does not exist.
    virtual Result<std::optional<std::string>> read() = 0;
    virtual Status replace(std::string_view secret) = 0;
    virtual Status remove() = 0;
};

}  // namespace vellomar::commands
