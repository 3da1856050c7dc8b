#pragma once

// The messages between the web process extension and the application. Every command of the page
// travels as one of them: the extension sends them from the window's top document only, so that
// a frame without the extension's wrapper (a frame of another origin inside the page) reaches
// nothing.
//
// A byte command ("plugin:fs|read_file", "plugin:fs|write_file") is a request carrying (command,
// arguments as JSON text, bytes); the application answers with a descriptor of the file read, the
// write done, or the error text. Any other command is a call carrying (command, arguments as JSON
// text, whether the page sent bytes in place of arguments); the answer is its JSON text or the
// error text.

namespace vellomar::shell {

// The page's origin, as the window's top document must show it for any command to be answered.
inline constexpr const char* page_origin = "vellomar://localhost/";

}  // namespace vellomar::shell

namespace vellomar::shell::byte_channel {

inline constexpr const char* request = "vellomar.bytes";
inline constexpr const char* fd_reply = "vellomar.bytes.fd";
inline constexpr const char* done_reply = "vellomar.bytes.done";
inline constexpr const char* error_reply = "vellomar.bytes.error";

inline constexpr const char* call = "vellomar.call";
inline constexpr const char* json_reply = "vellomar.call.json";

// What a frame that does not go through the extension's wrapper gets, whatever it asks.
inline constexpr const char* foreign_frame_refusal = "The command bridge answers only the application's own page";

}  // namespace vellomar::shell::byte_channel
