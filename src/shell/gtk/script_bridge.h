#pragma once

// The command bridge: the page calls `window.webkit.messageHandlers.vellomar.postMessage({cmd,
// args})` and gets a promise of the answer's JSON text.

#include "shell/command_call.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace vellomar::shell {

// The name of the page's message handler: window.webkit.messageHandlers.vellomar.
inline constexpr const char* bridge_name = "vellomar";

// Takes each call of the page over; called on the main thread.
using CallDispatch = std::function<void(CommandCall& call)>;

// Registers the handler on `content`. A message that is not { cmd, args } with JSON arguments is
// refused here; every other one goes to `dispatch` (kept as long as the manager).
void install_script_bridge(WebKitUserContentManager* content, CallDispatch dispatch);

}  // namespace vellomar::shell
