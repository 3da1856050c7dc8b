/*
 * Starts libvips, routes its GLib warnings and turns its error buffer into per-job error texts.
 * take_vips_error moves the process-wide buffer into a numbered Journal shared by all threads.
 * Each thread's innermost VipsMessages, held in current_scope, marks where its job begins in that
 * journal, collects the warnings raised on its thread and the renames to apply. The same texts
 * explain failures of wrap_image, which shows an Image to libvips in place, and of realise, which
 * pulls a lazy image strip by strip and also fails when its LoadWatch saw the loader signal a read
 * error.
 */
#include "imaging/detail/vips_support.h"

#include "imaging/library_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace vellomar::imaging::detail {

// Declared here so the GLib handler below can call it; it is defined outside the unnamed namespace
// because VipsMessages names it as a friend.
void capture_vips_warning(const char* message);

namespace {

// The innermost open scope of this thread, or null outside any scope, in which case captured
// warnings are thrown away.
thread_local VipsMessages* current_scope = nullptr;

// Atomic because route_library_messages may change it on one thread while warnings arrive on
// others.
std::atomic<LibraryMessages> library_route{LibraryMessages::Printed};

// Each warning first goes to this thread's scope, whatever the route, so a dropped message can
// still explain a failure.
void on_vips_warning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    capture_vips_warning(message);
    switch (library_route.load()) {
    case LibraryMessages::Printed: g_log_default_handler(domain, level, message, nullptr); break;
    // The default handler leaves out debug messages that G_MESSAGES_DEBUG does not ask for.
    case LibraryMessages::Debug: g_log_default_handler(domain, G_LOG_LEVEL_DEBUG, message, nullptr); break;
    case LibraryMessages::Dropped: break;
    }
}

// Installed at most once per process, whether ensure_vips or route_library_messages gets here
// first; it covers only the warning level of the "VIPS" domain.
void handle_vips_warnings()
{
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, on_vips_warning, nullptr); });
}

// libvips' error lines, numbered in the order they were taken out of its buffer. Short: a scope
// needs only the lines of the moments its job failed.
class Journal {
public:
    // Moves the error buffer's lines in; answers the number of the first line moved.
    std::uint64_t take_buffer()
    {
        std::lock_guard lock(m_mutex);
        // When the buffer is empty this is the number the next line will get, so
        // lines_since(first) then finds none of this call's lines.
        const std::uint64_t first = m_next;
        // Reading and clearing in one call: no other thread's line slips between the two.
        char* text = vips_error_buffer_copy();
        // A null copy is read as an empty buffer.
        const std::string raw = text ? text : "";
        g_free(text);
        std::size_t start = 0;
        while (start < raw.size()) {
            std::size_t end = raw.find('\n', start);
            if (end == std::string::npos)
                end = raw.size();
            std::string line = raw.substr(start, end - start);
            // Trailing blanks and carriage returns are cut; a line left empty gets no number at
            // all.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
                line.pop_back();
            if (!line.empty()) {
                m_lines.emplace_back(m_next++, std::move(line));
                // Beyond 64 lines the oldest are dropped, so a scope whose first line was pushed
                // out loses those lines from its text.
                if (m_lines.size() > capacity)
                    m_lines.pop_front();
            }
            start = end + 1;
        }
        return first;
    }
    // The number the next line moved in will get.
    std::uint64_t next() const
    {
        std::lock_guard lock(m_mutex);
        return m_next;
    }
    std::vector<std::string> lines_since(std::uint64_t first) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& [number, line] : m_lines)
            if (number >= first)
                out.push_back(line);
        return out;
    }

private:
    static constexpr std::size_t capacity = 64;
    mutable std::mutex m_mutex;
    std::uint64_t m_next = 0;
    std::deque<std::pair<std::uint64_t, std::string>> m_lines;
};

// A function-local static, built on first use even when several threads call at once.
Journal& journal()
{
    static Journal instance;
    return instance;
}

// Linear search that keeps the order of first appearance.
void add_once(std::vector<std::string>& lines, const std::string& line)
{
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: with "x" to "xx" in "xy", the result is "xxy" and the next search starts at
// index 2. An empty `from` stops the loop at once.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// Every call after the first answers the first outcome, so a failed start is never retried.
Status ensure_vips()
{
    static std::once_flag once;
    static Status outcome;
    std::call_once(once, [] {
        if (VIPS_INIT("vellomar") != 0) {
            outcome = failure("unable to start libvips: " + take_vips_error("unknown error"));
            return;
        }
        vips_cache_set_max(0);
        // One thread per operation: the pictures of an import are made side by side, one job per
        // processor, and libvips' own worker threads would only wake and wait for one another.
        vips_concurrency_set(1);
        handle_vips_warnings();
    });
    return outcome;
}

// Empty messages and those raised outside a scope are ignored; a warning repeated within one scope
// is kept once.
void capture_vips_warning(const char* message)
{
    if (current_scope && message && *message)
        add_once(current_scope->m_warnings, message);
}

// The buffer is moved before next() is read, so leftover lines get numbers below m_first_line and
// stay out of this scope. If libvips failed to start, m_first_line stays 0.
VipsMessages::VipsMessages() : m_outer(current_scope), m_first_line(0)
{
    // Lines left over from earlier failures are no part of this job. (The buffer's lock exists only
    // once libvips has started.)
    if (ensure_vips()) {
        journal().take_buffer();
        m_first_line = journal().next();
    }
    current_scope = this;
}

// Scopes must close in the reverse order they opened, on their own thread. The outer scope's start
// moves past every line moved so far, so it also stops seeing the lines it held before the inner
// scope opened; its warnings are kept.
VipsMessages::~VipsMessages()
{
    current_scope = m_outer;
    if (m_outer && ensure_vips()) {
        journal().take_buffer();
        m_outer->m_first_line = journal().next();
    }
}

// Outside any scope the rename is discarded; renames take effect only when take_vips_error builds
// a text.
void VipsMessages::rename(std::string alias, std::string real)
{
    if (current_scope)
        current_scope->m_renames.emplace_back(std::move(alias), std::move(real));
}

std::string take_vips_error(std::string_view fallback)
{
    const std::uint64_t moved = journal().take_buffer();
    std::vector<std::string> lines;
    for (const std::string& line : journal().lines_since(current_scope ? current_scope->m_first_line : moved))
        add_once(lines, line);
    if (current_scope)
        for (const std::string& warning : current_scope->m_warnings)
            add_once(lines, warning);
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "; ") + line;
    if (current_scope)
        for (const auto& [alias, real] : current_scope->m_renames)
            replace_all(joined, alias, real);
    return joined.empty() ? std::string(fallback) : joined;
}

// A budget of 4 MiB per strip: 6000-byte rows give 699 rows, clamped to 16; 1,000,000-byte rows
// give 4; rows over 4 MiB give 0, raised to 1. Zero bytes count as one and give 16.
std::uint32_t strip_rows(std::size_t row_bytes)
{
    constexpr std::size_t budget = 4u << 20;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(budget / std::max<std::size_t>(row_bytes, 1), 1, 16));
}

// The shared reference keeps the operation alive as long as the watch. `this` is the signal's user
// data, which is why copying is deleted.
LoadWatch::LoadWatch(VipsOperation* op) : m_op(base::GRef<VipsOperation>::share(op))
{
    m_handler = g_signal_connect(m_op.get(), "invalidate", G_CALLBACK(&LoadWatch::on_invalidate), this);
}

LoadWatch::~LoadWatch() { g_signal_handler_disconnect(m_op.get(), m_handler); }

// The flag is never cleared, so after one read error every later check fails.
void LoadWatch::on_invalidate(VipsOperation*, gpointer self) { static_cast<LoadWatch*>(self)->m_failed.store(true); }

namespace {

// All three formats are mapped; the final return covers values outside the enumeration.
VipsBandFormat band_format(SampleFormat format)
{
    switch (format) {
    case SampleFormat::U8: return VIPS_FORMAT_UCHAR;
    case SampleFormat::U16: return VIPS_FORMAT_USHORT;
    case SampleFormat::F32: return VIPS_FORMAT_FLOAT;
    }
    return VIPS_FORMAT_UCHAR;
}

// One or two bands are grey; F32 falls to the default and gets the 8-bit tags.
VipsInterpretation interpretation(const Image& image)
{
    const bool grey = image.bands < 3;
    switch (image.format()) {
    case SampleFormat::U16: return grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
    default: return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    }
}

}  // namespace

// `bytes` is the whole sample vector. vips_copy attaches the interpretation matching bands and
// format.
Result<ImageRef> wrap_image(const Image& image)
{
    const void* data = std::visit([](const auto& v) -> const void* { return v.data(); }, image.samples);
    const std::size_t bytes = std::visit([](const auto& v) { return v.size() * sizeof(v[0]); }, image.samples);
    const auto raw =
        ImageRef::adopt(vips_image_new_from_memory(data, bytes, static_cast<int>(image.width),
                                                   static_cast<int>(image.height), static_cast<int>(image.bands),
                                                   band_format(image.format())));
    if (!raw)
        return failure(take_vips_error("unable to wrap the picture"));
    ImageRef tagged;
    if (vips_copy(raw.get(), tagged.out(), "interpretation", interpretation(image), nullptr))
        return failure(take_vips_error("unable to wrap the picture"));
    return tagged;
}

// Each strip is copied row by row through VIPS_REGION_ADDR, since a region's rows need not lie
// back to back in memory.
Result<Image> realise(VipsImage* image, const LoadWatch* watch)
{
    // Region by region on this thread rather than vips_image_write_to_memory: no second copy of
    // the pixels, and the decoders' warnings arrive on the thread whose scope collects them.
    Image out;
    out.width = static_cast<std::uint32_t>(image->Xsize);
    out.height = static_cast<std::uint32_t>(image->Ysize);
    out.bands = static_cast<std::uint32_t>(image->Bands);
    switch (image->BandFmt) {
    case VIPS_FORMAT_UCHAR: out.samples = std::vector<std::uint8_t>(out.sample_count()); break;
    case VIPS_FORMAT_USHORT: out.samples = std::vector<std::uint16_t>(out.sample_count()); break;
    case VIPS_FORMAT_FLOAT: out.samples = std::vector<float>(out.sample_count()); break;
    default: return failure("unexpected pixel format after decoding");
    }
    const std::size_t row_bytes = VIPS_IMAGE_SIZEOF_LINE(image);
    auto* data = static_cast<std::uint8_t*>(std::visit([](auto& v) -> void* { return v.data(); }, out.samples));
    const auto region = base::GRef<VipsRegion>::adopt(vips_region_new(image));
    const std::uint32_t strip = strip_rows(row_bytes);
    // When the region could not be made the loop is skipped and the check after it reports the
    // failure; a zero-height image copies nothing and succeeds unless the watch failed.
    for (std::uint32_t top = 0; region && top < out.height; top += strip) {
        const std::uint32_t n = std::min(strip, out.height - top);
        VipsRect rect{0, static_cast<int>(top), static_cast<int>(out.width), static_cast<int>(n)};
        if (vips_region_prepare(region.get(), &rect) != 0 || (watch && watch->failed()))
            return failure(take_vips_error("the decoder reported an error while reading pixel data"));
        for (std::uint32_t r = 0; r < n; ++r)
            std::memcpy(data + row_bytes * (top + r), VIPS_REGION_ADDR(region.get(), 0, static_cast<int>(top + r)),
                        row_bytes);
    }
    // The watch is checked once more because the loader may signal after the last strip was
    // prepared.
    if (!region || (watch && watch->failed()))
        return failure(take_vips_error("the decoder reported an error while reading pixel data"));
    return out;
}

}  // namespace vellomar::imaging::detail

namespace vellomar::imaging {

// The route is stored before the handler is installed, so it applies from the first warning, even
// before libvips has started.
void route_library_messages(LibraryMessages route)
{
    detail::library_route.store(route);
    detail::handle_vips_warnings();
}

}  // namespace vellomar::imaging
