#include "app/dispatcher.h"

namespace vellomar::app {

shell::InvokeHandler make_invoke_handler(const CommandTable& table, shell::Runtime& runtime, commands::AppHandle& app)
{
    return [&table, &runtime, &app](shell::CommandCall& call) {
        for (const CommandRow& row : table) {
            if (row.name != call.name)
                continue;
            // The payload lives in the coroutine's frame for as long as the row's task reads it.
            auto task = [](const CommandRow& row, commands::AppHandle& app,
                           Payload payload) -> commands::Task<shell::Answer> {
                co_return co_await row.run(app, payload);
            };
            runtime.spawn(task(row, app, std::move(call.payload)),
                          [answer = std::move(call.answer)](std::optional<shell::Answer> settled) mutable {
                              // A task that threw drops its channel, which answers the page itself.
                              if (settled)
                                  answer.settle(std::move(*settled));
                          });
            return true;
        }
        return false;
    };
}

}  // namespace vellomar::app
