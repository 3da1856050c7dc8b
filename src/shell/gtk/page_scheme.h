#pragma once

// The page's origin. A scheme of our own, answered from the embedded table by the UI process:
// - WebKit treats the scheme as a secure context (we also register it as secure, so that this
//   does not rest on a default), so `navigator.clipboard` and the other secure-context features
//   work;
// - WebKit's mixed-content checker only applies to documents of an https origin, so requests from
//   this origin to plain-http hosts of the studio's network (the Kestrune server) are never
//   blocked as mixed content; they are ordinary CORS requests with the Origin
//   "vellomar://localhost";
// - local storage is keyed by scheme and host, so both stay fixed from one release to the next.
// The scheme must not be registered as "local": that breaks history navigation and same-origin
// fetches of the page.

#include "shell/page/assets.h"
#include "shell/web_extension/messages.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vellomar::shell {

inline constexpr const char* page_scheme = "vellomar";

// Answers the page's scheme in `context` from `assets`, which must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetTable& assets);

// The address of the document the view shows (null when none), which the checks of page_calls.h
// are given as each call arrives. Only the program's own page gets anything: a page from
// elsewhere that the web view was led to has no command at all.
const char* top_address(WebKitWebView* view);

}  // namespace vellomar::shell
