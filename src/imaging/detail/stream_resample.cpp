#include "imaging/detail/stream_resample.h"

#include "imaging/detail/lanczos.h"
#include "imaging/detail/samples.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace vellomar::imaging::detail {

namespace {

// Rows of decoded samples shared by the decoding thread (producer) and the arithmetic (consumer).
template <class T>
class RowRing {
public:
    RowRing(std::size_t row_samples, std::uint32_t capacity)
        : m_row(row_samples), m_capacity(capacity), m_data(row_samples * capacity)
    {
    }
    T* slot(std::uint32_t row) { return m_data.data() + m_row * (row % m_capacity); }

    // Producer: waits until rows [produced, produced + n) may be written; false when cancelled.
    bool wait_space(std::uint32_t n)
    {
        std::unique_lock lock(m_mutex);
        // Written without a subtraction: the consumer may release rows not produced yet.
        m_cv.wait(lock, [&] {
            return m_cancelled || std::uint64_t{m_produced} + n <= std::uint64_t{m_released} + m_capacity;
        });
        return !m_cancelled;
    }
    void publish(std::uint32_t n)
    {
        {
            std::lock_guard lock(m_mutex);
            m_produced += n;
        }
        m_cv.notify_all();
    }
    // Consumer: waits until rows below `end` exist; false when cancelled.
    bool wait_rows(std::uint32_t end)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_cancelled || m_produced >= end; });
        return !m_cancelled;
    }
    void release_below(std::uint32_t row)
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = std::max(m_released, row);
        }
        m_cv.notify_all();
    }
    void cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_cv.notify_all();
    }

private:
    std::size_t m_row;
    std::uint32_t m_capacity;
    std::vector<T> m_data;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint32_t m_produced = 0;
    std::uint32_t m_released = 0;
    bool m_cancelled = false;
};

Size size_of(VipsImage* image)
{
    return {static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
}

// Pulls every row of `image` (samples of type S) on this thread and keeps each, through
// `store(source_row, ring_row)`, in a ring of `ring_row` samples of type R; meanwhile a helper thread
// runs the vertical pass of output rows 0 .. rows - 1 and hands each to `emit(y, floats)`.
template <class S, class R, class Store, class Emit>
Status pull_rows(VipsImage* image, std::size_t ring_row, const std::vector<Taps>& vtaps, std::uint32_t rows,
                 const LoadWatch* watch, Store store, Emit emit)
{
    const Size from = size_of(image);
    const std::uint32_t strip = strip_rows(std::max<std::size_t>(VIPS_IMAGE_SIZEOF_LINE(image), ring_row * sizeof(R)));
    std::uint32_t window = 1;
    for (const Taps& t : vtaps)
        window = std::max<std::uint32_t>(window, static_cast<std::uint32_t>(t.weights.size()));
    // Never more rows than the picture has: a short, very wide picture is held once at most.
    RowRing<R> ring(ring_row, std::min(window + 2 * strip, from.height));

    std::jthread consumer([&] {
        std::vector<float> mid(ring_row);
        for (std::uint32_t y = 0; y < rows; ++y) {
            const Taps& t = vtaps[y];
            const auto count = static_cast<std::uint32_t>(t.weights.size());
            if (!ring.wait_rows(t.first + count))
                return;
            std::fill(mid.begin(), mid.end(), 0.0f);
            for (std::uint32_t k = 0; k < count; ++k)
                accumulate_row(mid.data(), ring.slot(t.first + k), t.weights[k], ring_row);
            emit(y, mid.data());
            ring.release_below(y + 1 < rows ? vtaps[y + 1].first : from.height);
        }
        // Rows below the last one made are read all the same.
        ring.release_below(from.height);
    });

    const auto region = base::GRef<VipsRegion>::adopt(vips_region_new(image));
    bool failed = !region;
    for (std::uint32_t top = 0; !failed && top < from.height; top += strip) {
        const std::uint32_t n = std::min(strip, from.height - top);
        if (!ring.wait_space(n))
            break;
        VipsRect rect{0, static_cast<int>(top), static_cast<int>(from.width), static_cast<int>(n)};
        if (vips_region_prepare(region.get(), &rect) != 0 || (watch && watch->failed())) {
            failed = true;
            break;
        }
        for (std::uint32_t r = 0; r < n; ++r)
            store(reinterpret_cast<const S*>(VIPS_REGION_ADDR(region.get(), 0, static_cast<int>(top + r))),
                  ring.slot(top + r));
        ring.publish(n);
    }
    if (failed)
        ring.cancel();
    consumer.join();
    if (failed || (watch && watch->failed()))
        return failure(take_vips_error("the decoder reported an error while reading pixel data"));
    return {};
}

template <class T>
Result<Image> stream(VipsImage* image, Size target, const LoadWatch* watch)
{
    const Size from = size_of(image);
    const auto bands = static_cast<std::uint32_t>(image->Bands);
    const std::size_t row = std::size_t{from.width} * bands;
    const auto htaps = lanczos3_taps(from.width, target.width);
    std::vector<T> out(std::size_t{target.width} * target.height * bands);
    auto store = [row](const T* in, T* slot) { std::memcpy(slot, in, row * sizeof(T)); };
    auto emit = [&](std::uint32_t y, const float* mid) {
        horizontal_row(mid, out.data() + std::size_t{target.width} * bands * y, htaps, bands, max_value<T>());
    };
    TRY(pull_rows<T, T>(image, row, lanczos3_taps(from.height, target.height), target.height, watch, store, emit));
    return Image{target.width, target.height, bands, std::move(out)};
}

// Spreads a row of `bands` values to RGBA the way convert_bands does: grey to the three colours,
// a missing alpha to `opaque`.
template <class V>
void spread_to_rgba(const V* in, V* out, std::uint32_t width, std::uint32_t bands, V opaque)
{
    for (std::uint32_t x = 0; x < width; ++x, in += bands, out += 4) {
        const bool grey = bands < 3;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        out[3] = bands == 2 ? in[1] : bands == 4 ? in[3] : opaque;
    }
}

template <class S>
Result<Image> stream_rgba8(VipsImage* image, Size target, std::uint32_t rows, const LoadWatch* watch)
{
    const Size from = size_of(image);
    const auto bands = static_cast<std::uint32_t>(image->Bands);
    const std::size_t row = std::size_t{from.width} * bands;
    Image out = Image::blank({target.width, rows}, 4, SampleFormat::U8);
    auto& rgba = std::get<std::vector<std::uint8_t>>(out.samples);
    auto to_u8 = [row](const S* in, std::uint8_t* slot) {
        for (std::size_t i = 0; i < row; ++i)
            slot[i] = convert_sample<std::uint8_t>(in[i]);
    };

    if (target == from) {
        // Unchanged in size: the converted rows themselves.
        std::uint32_t y = 0;
        std::vector<std::uint8_t> converted(row);
        auto store = [&](const S* in, std::uint8_t*) {
            if (y < rows) {
                to_u8(in, converted.data());
                spread_to_rgba(converted.data(), rgba.data() + std::size_t{target.width} * 4 * y, from.width, bands,
                               std::uint8_t{255});
            }
            ++y;
        };
        // One vertical tap per row keeps pull_rows' ring small; emit nothing.
        const std::vector<Taps> none(1, Taps{0, {}});
        TRY(pull_rows<S, std::uint8_t>(image, 1, none, 0, watch, store, [](std::uint32_t, const float*) {}));
        return out;
    }

    const auto vtaps = lanczos3_taps(from.height, target.height);
    const auto htaps = lanczos3_taps(from.width, target.width);
    std::vector<float> spread(std::size_t{from.width} * 4);
    auto emit = [&](std::uint32_t y, const float* mid) {
        // The alpha that a constant 255 would have accumulated, operation by operation.
        float opaque = 0.0f;
        for (const float w : vtaps[y].weights)
            opaque += 255.0f * w;
        const float* rgba_mid = mid;
        if (bands != 4) {
            spread_to_rgba(mid, spread.data(), from.width, bands, opaque);
            rgba_mid = spread.data();
        }
        horizontal_row(rgba_mid, rgba.data() + std::size_t{target.width} * 4 * y, htaps, 4, 255.0f);
    };
    TRY(pull_rows<S, std::uint8_t>(image, row, vtaps, rows, watch, to_u8, emit));
    return out;
}

}  // namespace

Result<Image> stream_lanczos3(VipsImage* image, Size target, const LoadWatch* watch)
{
    switch (image->BandFmt) {
    case VIPS_FORMAT_UCHAR: return stream<std::uint8_t>(image, target, watch);
    case VIPS_FORMAT_USHORT: return stream<std::uint16_t>(image, target, watch);
    case VIPS_FORMAT_FLOAT: return stream<float>(image, target, watch);
    default: return failure("unexpected pixel format after decoding");
    }
}

Result<Image> stream_lanczos3_rgba8(VipsImage* image, Size target, std::uint32_t rows, const LoadWatch* watch)
{
    rows = std::min(rows, target.height);
    switch (image->BandFmt) {
    case VIPS_FORMAT_UCHAR: return stream_rgba8<std::uint8_t>(image, target, rows, watch);
    case VIPS_FORMAT_USHORT: return stream_rgba8<std::uint16_t>(image, target, rows, watch);
    case VIPS_FORMAT_FLOAT: return stream_rgba8<float>(image, target, rows, watch);
    default: return failure("unexpected pixel format after decoding");
    }
}

}  // namespace vellomar::imaging::detail
