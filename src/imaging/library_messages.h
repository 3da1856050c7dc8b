#pragma once

// libvips' own messages. Its warnings always join the error text of the job that fails while they
// are printed (thumbnail.h); this chooses where else they go, for the whole process.

namespace vellomar::imaging {

enum class LibraryMessages {
    // On standard error as GLib warnings: a process that makes no choice.
    Printed,
    // At debug level: shown only when G_MESSAGES_DEBUG names the VIPS domain (or "all").
    Debug,
    // Nowhere else: for a process whose standard error holds a command's error text alone.
    Dropped,
};

// May be called before libvips starts (it is not started by the call), and again.
void route_library_messages(LibraryMessages route);

}  // namespace vellomar::imaging
