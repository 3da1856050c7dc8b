#pragma once

// The page's calls as the window receives them from the web process. The web process sends them
// only from the program's own page; the window asks again, of the document its top frame shows
// as each call arrives, so that whatever reaches it from a document of another origin is refused.
// A byte command, which does not go through the core's dispatch, also asks the capability here.

#include "shell/core.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::shell {

// Whether `uri` (null when the view shows nothing) is a document of the page's origin.
bool is_page_address(const char* uri);

// "Command <name> not allowed for this page".
std::string command_not_allowed_for_page(std::string_view name);

// Hands the call to the core while `top_uri` is the page's; refuses it otherwise.
void dispatch_page_call(Core& core, const char* top_uri, CommandCall& call);

// Why the byte channel must not run `command` now: another document on top, or a plug-in command
// the capability does not allow. Nothing when it may.
std::optional<std::string> byte_command_refusal(Core& core, const char* top_uri, std::string_view command);

}  // namespace vellomar::shell
