#pragma once

#include "shell/gtk/application.h"

namespace vellomar::app {

// The process's exit code for every fatal start-up error.
inline constexpr int fatal_exit_code = 101;

// Start-up up to the application context: the shell's builder with its plug-ins registered (opener with links
// opening outside, key-value store, dialogs, file system, in this order) and the command table's
// rows given as the program's commands.
shell::Builder configure_shell();

// Start-up: registers the shell's plug-ins (opener, store, dialog, file system, in this order),
// installs the command table, builds the application context on a thread of its own with an
// 8 MiB stack, then runs the application until its window closes. Never returns.
[[noreturn]] void run();

// The program's entry once the run-time library is up: calls run().
int app_main();

}  // namespace vellomar::app
