#pragma once

// The read of a file handed over by the application into a new ArrayBuffer of the page, apart
// from the extension so that it can be tested with a script context of its own.

#include <jsc/jsc.h>

#include <string>

namespace vellomar::shell::web_extension {

// The whole file behind `fd` as a new ArrayBuffer of `context` (owned by the caller); nullptr with
// `error` set when it cannot be had: the file cannot be read, or there is no memory for a buffer
// of its size (the page is told so; the web process goes on).
JSCValue* read_into_array_buffer(JSCContext* context, int fd, std::string& error);

}  // namespace vellomar::shell::web_extension
