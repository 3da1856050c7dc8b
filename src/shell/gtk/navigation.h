#pragma once

// The window behaves like an application, not a browser: no click or menu entry reloads the page
// or leads away from it, and the context menu holds only what an application offers.

#include <webkit2/webkit2.h>

namespace vellomar::shell {

// Navigation in the web view of the page served at `origin` (a static text, "scheme://host/"):
// - a link of the page's own origin that would load a new document (clicked with Ctrl, Shift or
//   the middle button, or a link the router does not handle) changes the page's route instead,
//   as the router's own links do, so the document and its state stay;
// - a new window is never opened; links to other origins go through the opener's click rule
//   (the page's script) and are never loaded in the window;
// - a form submitted without a handler does not reload the page.
// Loads that do not come from a click (the start page, a test's navigation or reload) go ahead.
void keep_navigation_in_page(WebKitWebView* view, const char* origin);

// The context menu keeps cut, copy, paste, select all and spelling suggestions in text fields,
// and elsewhere only copy when something is selected; no menu at all when nothing is left. Its
// labels follow the language the page shows, which the web process extension attaches to the
// menu (the document's `lang`), not the process locale.
void use_application_context_menu(WebKitWebView* view);

}  // namespace vellomar::shell
