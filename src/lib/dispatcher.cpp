/*
 * Builds the error texts for a command's bad arguments, and turns a command table into an invoke
 * handler that runs the matching row on the runtime and settles the call's answer with its result.
 */
#include "lib/dispatcher.h"

namespace vellomar::lib {

namespace detail {

// Example: command "open", key "path" and detail "bad" give "invalid args `path` for command
// `open`: bad".
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail)
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return text;
}

std::string missing_key(std::string_view command, std::string_view key)
{
    return argument_error(command, key,
        "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string bytes_payload(std::string_view command, std::string_view key)
{
    return argument_error(command, key,
        "command " + std::string(command) + " expected a value for key " + std::string(key)
            + " but the IPC call used a bytes payload");
}

}  // namespace detail

shell::InvokeHandler make_invoke_handler(const CommandTable& table, shell::Runtime& runtime, commands::AppHandle& app)
{
    // The table, runtime and app are captured by reference, so they must outlive the handler. The
    // first row whose name matches wins, and false means no row matched.
    return [&table, &runtime, &app](shell::CommandCall& call) {
        for (const CommandRow& row : table) {
            if (row.name != call.name)
                continue;
            // Payload and answer are moved into the task, so the call no longer holds them once
            // true is returned. The row and app are referenced, so they must outlive the task.
            runtime.spawn([&row, &app, payload = std::move(call.payload), answer = std::move(call.answer)]() mutable {
                answer.settle(row.run(app, payload));
            });
            return true;
        }
        return false;
    };
}

}  // namespace vellomar::lib
