#include "app/dispatcher.h"

namespace vellomar::app {

shell::InvokeHandler make_invoke_handler(const CommandTable& table, shell::Runtime& runtime, commands::AppHandle& app)
{
    return [&table, &runtime, &app](shell::CommandCall& call) {
        for (const CommandRow& row : table) {
            if (row.name != call.name)
                continue;
            runtime.spawn([&row, &app, payload = std::move(call.payload), answer = std::move(call.answer)]() mutable {
                answer.settle(row.run(app, payload));
            });
            return true;
        }
        return false;
    };
}

}  // namespace vellomar::app
