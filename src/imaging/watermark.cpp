#include "imaging/image.h"

#include "imaging/detail/byte_source.h"
#include "imaging/detail/decode.h"
#include "imaging/detail/stream_resample.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace vellomar::imaging {

namespace {

// Scaled sizes kept per watermark: the common thumbnail sizes of an import, landscape, portrait
// and square, with room to spare, and a bound on the memory of imports of many sizes.
constexpr std::size_t kept_sizes = 8;

}  // namespace

struct Watermark::State {
    struct Scaled {
        Size fitted;
        std::uint32_t rows = 0;
        std::once_flag made;
        std::shared_ptr<const Image> image;
    };

    std::vector<std::uint8_t> bytes;
    Size size;
    std::mutex mutex;
    bool broken = false;                      // its pixels failed to decode once: they always will
    std::list<std::shared_ptr<Scaled>> kept;  // the most recently used first
};

std::optional<Watermark> watermark_from_bytes(std::vector<std::uint8_t> bytes)
{
    // The header alone: the pixels are decoded for each scaled size.
    const detail::VipsMessages quiet;
    auto opened = detail::open_picture_bytes(bytes);
    if (!opened || opened->size().width == 0 || opened->size().height == 0)
        return std::nullopt;
    auto state = std::make_shared<Watermark::State>();
    state->size = opened->size();
    state->bytes = std::move(bytes);
    return Watermark(std::move(state));
}

std::optional<Watermark> decode_watermark(std::span<const std::uint8_t> bytes)
{
    return watermark_from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<Watermark> load_watermark_file(const std::filesystem::path& path)
{
    auto file = detail::FileSource::open(path);
    if (!file)
        return std::nullopt;
    auto bytes = file->read_all();
    if (!bytes)
        return std::nullopt;
    return watermark_from_bytes(std::move(*bytes));
}

Size Watermark::size() const { return m_state->size; }

std::shared_ptr<const Image> Watermark::scaled(Size fitted, std::uint32_t rows) const
{
    State& s = *m_state;
    rows = std::min(rows, fitted.height);
    std::shared_ptr<State::Scaled> entry;
    {
        std::lock_guard lock(s.mutex);
        if (s.broken)
            return nullptr;
        auto it = std::find_if(s.kept.begin(), s.kept.end(),
                               [&](const auto& e) { return e->fitted == fitted && e->rows == rows; });
        if (it != s.kept.end()) {
            s.kept.splice(s.kept.begin(), s.kept, it);
        } else {
            s.kept.push_front(std::make_shared<State::Scaled>());
            s.kept.front()->fitted = fitted;
            s.kept.front()->rows = rows;
            if (s.kept.size() > kept_sizes)
                s.kept.pop_back();  // a job still using it keeps its own reference
        }
        entry = s.kept.front();
    }
    // Made outside the lock: other sizes go on meanwhile, and jobs wanting this one wait for it.
    std::call_once(entry->made, [&] {
        // A watermark that fails to decode is no error of the job's: its messages stay here.
        const detail::VipsMessages quiet;
        auto opened = detail::open_picture_bytes(s.bytes);
        if (opened) {
            auto image = detail::stream_lanczos3_rgba8(opened->image.get(), fitted, rows, opened->watch.get());
            if (image) {
                entry->image = std::make_shared<const Image>(std::move(*image));
                return;
            }
        }
        std::lock_guard lock(s.mutex);
        s.broken = true;
    });
    return entry->image;
}

}  // namespace vellomar::imaging
