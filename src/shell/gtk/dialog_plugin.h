#pragma once

// The dialog plug-in: "plugin:dialog|open", "save", "ask", "confirm" and "message" as native
// dialogs over the window.

#include "shell/gtk/dialogs.h"
#include "shell/plugin_host.h"
#include "shell/plugins/fs/fs_scope.h"

#include <gtk/gtk.h>

#include <functional>

namespace vellomar::shell {

// All three are asked at each call: `parent` gives the window the dialogs belong to (nothing while
// it does not exist), `scope` the page's file-system scope, to which what the user chooses is
// added (nothing without the file-system plug-in), `context` the page's language and the
// application's name.
Plugin dialog_plugin(std::function<GtkWindow*()> parent, std::function<plugins::FsScope*()> scope,
                     std::function<DialogContext()> context);

}  // namespace vellomar::shell
