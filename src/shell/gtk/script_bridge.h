#pragma once

// The command bridge: the page calls `window.webkit.messageHandlers.vellomar.postMessage({cmd,
// args})` and gets a promise of the answer's JSON text. The web process extension wraps that call
// in the window's top document and sends it as a user message of the view (see
// web_extension/messages.h), which is where the commands are answered; what reaches the
// script-message handler itself comes from a frame without the wrapper and is refused.

#include "shell/command_call.h"

#include <webkit2/webkit2.h>

#include <functional>

namespace vellomar::shell {

// The name of the page's message handler: window.webkit.messageHandlers.vellomar.
inline constexpr const char* bridge_name = "vellomar";

// Takes each call of the page over; called on the main thread.
using CallDispatch = std::function<void(CommandCall& call)>;

// Registers the handler on `content`; it answers every message with the refusal of a frame that
// is not the application's own page.
void install_script_bridge(WebKitUserContentManager* content);

// Answers the calls that the extension sends from the view's top document: a call whose arguments
// are not JSON is refused here, every other one goes to `dispatch` (kept as long as the view).
void install_command_channel(WebKitWebView* view, CallDispatch dispatch);

}  // namespace vellomar::shell
