#pragma once

// The names of the byte channel's messages between the web process extension and the application.
// The request carries (command, arguments as JSON text, bytes); the application answers with a
// descriptor of the file read, the write done, or the error text.

namespace vellomar::shell::byte_channel {

inline constexpr const char* request = "vellomar.bytes";
inline constexpr const char* fd_reply = "vellomar.bytes.fd";
inline constexpr const char* done_reply = "vellomar.bytes.done";
inline constexpr const char* error_reply = "vellomar.bytes.error";

}  // namespace vellomar::shell::byte_channel
