#pragma once

// The byte channel: the page's "plugin:fs|read_file" and "plugin:fs|write_file" arrive as user
// messages of the web process extension (see web_extension/), so that their bytes never travel as
// JSON. read_file answers a descriptor of the file (the web process reads it into the page's
// ArrayBuffer), write_file brings its bytes along. The scope check happens here, in this process,
// before any file is opened.

#include "shell/core.h"

#include <webkit2/webkit2.h>

namespace vellomar::shell {

// Answers the byte channel's messages of `view` with the core's file-system plug-in, on the run
// time's workers. `core` must outlive the view.
void install_byte_channel(WebKitWebView* view, Core& core);

}  // namespace vellomar::shell
