#pragma once

#include "app/command_table.h"
#include "commands/app_handle.h"
#include "shell/command_call.h"
#include "shell/runtime.h"

namespace vellomar::app {

// The dispatcher over a table: a call whose name matches a row byte for byte is moved into a new
// task of that row on the run time's workers, and the dispatcher answers true at once; any other
// call is left untouched and answered false (the shell then rejects it with "Command <name> not
// found"). The table, the run time and the handle must outlive every call.
shell::InvokeHandler make_invoke_handler(const CommandTable& table, shell::Runtime& runtime, commands::AppHandle& app);

// The dispatcher over the program's own table.
inline shell::InvokeHandler invoke_handler(shell::Runtime& runtime, commands::AppHandle& app)
{
    return make_invoke_handler(app_command_table(), runtime, app);
}

}  // namespace vellomar::app
