#pragma once

// A call of a named command as the shell hands it on: to a row of the program's own commands, or
// to a plug-in's command for "plugin:" names.

#include "base/result.h"
#include "json/value.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vellomar::shell {

// Compact JSON text of the answer, or the error text.
using Answer = Result<std::string>;

// The call's way back to the page. It settles the call exactly once: an answer channel dropped
// without an answer (a task that ended by an exception, a run time that stopped) still rejects
// the call, so that no promise of the page is left pending.
class AnswerChannel {
public:
    AnswerChannel() = default;
    explicit AnswerChannel(std::function<void(Answer)> deliver) : m_deliver(std::move(deliver)) {}
    AnswerChannel(AnswerChannel&& other) noexcept : m_deliver(std::exchange(other.m_deliver, nullptr)) {}
    AnswerChannel& operator=(AnswerChannel&& other) noexcept
    {
        if (this != &other) {
            abandon();
            m_deliver = std::exchange(other.m_deliver, nullptr);
        }
        return *this;
    }
    ~AnswerChannel() { abandon(); }

    void settle(Answer answer)
    {
        if (auto deliver = std::exchange(m_deliver, nullptr))
            deliver(std::move(answer));
    }
    void resolve(std::string json_text) { settle(std::move(json_text)); }
    void reject(std::string error) { settle(failure(std::move(error))); }

private:
    void abandon()
    {
        if (m_deliver)
            reject("The command ended without an answer");
    }

    std::function<void(Answer)> m_deliver;
};

// Raw bytes that a page may send in place of an argument object.
using RawBytes = std::vector<std::byte>;

struct CommandCall {
    std::string name;
    // The argument object as the page passed it (an empty object when it passed none), or bytes.
    std::variant<json::Value, RawBytes> payload = json::Value(json::Object{});
    AnswerChannel answer;
};

// What a command's name leads to: it takes the call over and answers through the call's channel,
// now or later.
using Command = std::function<void(CommandCall& call)>;

// "Command <name> not found": what the page gets for a name no one takes.
inline std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The bridge's texts for an argument that cannot be taken: "invalid args `<key>` for command
// `<command>`: " followed by the detail.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);
// The detail when the key is absent or the arguments are not an object.
std::string missing_required_key(std::string_view command, std::string_view key);
// The detail when the page sent bytes in place of an argument object.
std::string bytes_instead_of_arguments(std::string_view command, std::string_view key);
// The detail when a path or an address holds a NUL, where the system would cut it short.
inline constexpr std::string_view holds_nul = "a NUL character is not allowed";

}  // namespace vellomar::shell
