/*
 * Scans the table in order and passes the first row whose name equals the call's to spawn_row. The
 * lambda holds references only.
 */
#include "app/dispatcher.h"

namespace vellomar::app {

shell::InvokeHandler make_invoke_handler(const CommandTable& table, shell::Runtime& runtime, commands::AppHandle& app)
{
    return [&table, &runtime, &app](shell::CommandCall& call) {
        for (const CommandRow& row : table) {
            if (row.name != call.name)
                continue;
            shell::spawn_row(runtime, app, row, call);
            return true;
        }
        return false;
    };
}

}  // namespace vellomar::app
