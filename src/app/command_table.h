#pragma once

// The command table: each program command declared once, as a row (shell/command_rows.h).

#include "commands/app_handle.h"
#include "shell/command_rows.h"

#include <string_view>
#include <vector>

namespace vellomar::app {

using shell::Payload;
using CommandTask = shell::RowTask<commands::AppHandle>;
using CommandRow = shell::Row<commands::AppHandle>;
using CommandTable = std::vector<CommandRow>;

// The table of the program's commands.
const CommandTable& app_command_table();

using shell::arg;
using shell::Argument;
using shell::bool_answer;
using shell::command;
using shell::null_answer;
using shell::text;
using shell::text_list;
using shell::value_answer;

}  // namespace vellomar::app
