#pragma once

// The one place that knows libvips' object model: start-up, references and error texts.

#include "base/gobject_ref.h"
#include "base/result.h"
#include "imaging/image.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vips/vips.h>

namespace vellomar::imaging::detail {

// Starts libvips once per process, from whichever thread comes first; later calls answer the
// outcome of that one start. The operation cache is switched off: a re-imported file of the same
// name must be read again, and thumbnails gain nothing from caching.
Status ensure_vips();

// What libvips said about a failure: the lines of its error buffer (trimmed, repeated ones once,
// joined by "; ") followed by the warnings it printed on this thread, which is the only way some
// decoders' reasons reach us (libpng's "Invalid color type in IHDR", for one); `fallback` when it
// said nothing.
//
// The error buffer is one per process and any thread may append to it. Each call moves its lines,
// read and cleared in one step, into a short numbered journal shared by all threads. Inside a
// VipsMessages scope the answer holds the journal's lines since the scope opened, whoever moved
// them, so jobs failing at the same moment each keep their own reason (and may see each other's).
// Outside a scope it holds only the lines this call moved.
std::string take_vips_error(std::string_view fallback);

// Collects libvips' messages for one job on the current thread, from construction to
// destruction. Scopes nest: an inner one (the watermark's decoding inside a job, whose failure is
// no error) keeps its messages to itself, and the outer one no longer sees them afterwards.
class VipsMessages {
public:
    VipsMessages();
    VipsMessages(const VipsMessages&) = delete;
    VipsMessages& operator=(const VipsMessages&) = delete;
    ~VipsMessages();

    // In this thread's current scope, texts that name `alias` (a name handed to libvips in place
    // of the user's) name `real` instead.
    static void rename(std::string alias, std::string real);

private:
    friend std::string take_vips_error(std::string_view fallback);
    friend void capture_vips_warning(const char* message);
    VipsMessages* m_outer;
    std::uint64_t m_first_line;
    std::vector<std::string> m_warnings;
    std::vector<std::pair<std::string, std::string>> m_renames;
};

using ImageRef = base::GRef<VipsImage>;

// Keeps a loader operation alive and notes whether it reported a read error. libvips' loaders
// signal "invalidate" on a pixel read error, and its line cache can turn such an error into a
// black strip and a successful result depending on thread timing; this flag is what the job trusts.
class LoadWatch {
public:
    explicit LoadWatch(VipsOperation* op);
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;
    ~LoadWatch();
    bool failed() const { return m_failed.load(); }

private:
    static void on_invalidate(VipsOperation*, gpointer self);
    base::GRef<VipsOperation> m_op;
    gulong m_handler = 0;
    std::atomic<bool> m_failed{false};
};

// Rows pulled from libvips at a time: 16, fewer for very wide pictures so that a strip stays
// within a few megabytes.
std::uint32_t strip_rows(std::size_t row_bytes);

// A picture wrapped as a libvips image without copying; `image` must outlive the result.
Result<ImageRef> wrap_image(const Image& image);

// Computes a (lazy) image on this thread, strip by strip, into an Image; fails on a libvips error or
// when `watch` saw one.
Result<Image> realise(VipsImage* image, const LoadWatch* watch);

}  // namespace vellomar::imaging::detail
