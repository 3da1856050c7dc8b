#include "imaging/detail/stream_resample.h"

#include "imaging/detail/lanczos.h"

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
        m_cv.wait(lock, [&] { return m_cancelled || m_produced + n - m_released <= m_capacity; });
        return !m_cancelled;
    }
    void publish(std::uint32_t n)
    {
        { std::lock_guard lock(m_mutex); m_produced += n; }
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
        { std::lock_guard lock(m_mutex); m_released = std::max(m_released, row); }
        m_cv.notify_all();
    }
    void cancel()
    {
        { std::lock_guard lock(m_mutex); m_cancelled = true; }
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

template <class T>
Result<Image> stream(VipsImage* image, Size target, const LoadWatch* watch)
{
    const Size from{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
    const auto bands = static_cast<std::uint32_t>(image->Bands);
    const std::size_t row = std::size_t{from.width} * bands;
    const auto vtaps = lanczos3_taps(from.height, target.height);
    const auto htaps = lanczos3_taps(from.width, target.width);
    constexpr std::uint32_t strip = 16;
    std::uint32_t window = 1;
    for (const Taps& t : vtaps)
        window = std::max<std::uint32_t>(window, static_cast<std::uint32_t>(t.weights.size()));
    RowRing<T> ring(row, window + 2 * strip);

    std::vector<T> out(std::size_t{target.width} * target.height * bands);
    std::jthread consumer([&] {
        std::vector<float> mid(row);
        for (std::uint32_t y = 0; y < target.height; ++y) {
            const Taps& t = vtaps[y];
            const auto count = static_cast<std::uint32_t>(t.weights.size());
            if (!ring.wait_rows(t.first + count))
                return;
            std::fill(mid.begin(), mid.end(), 0.0f);
            for (std::uint32_t k = 0; k < count; ++k)
                accumulate_row(mid.data(), ring.slot(t.first + k), t.weights[k], row);
            horizontal_row(mid.data(), out.data() + std::size_t{target.width} * bands * y, htaps, bands, max_value<T>());
            ring.release_below(y + 1 < target.height ? vtaps[y + 1].first : from.height);
        }
    });

    Ref<VipsRegion> region(vips_region_new(image));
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
            std::memcpy(ring.slot(top + r), VIPS_REGION_ADDR(region.get(), 0, static_cast<int>(top + r)), row * sizeof(T));
        ring.publish(n);
    }
    if (failed)
        ring.cancel();
    consumer.join();
    if (failed || (watch && watch->failed()))
        return Failure{take_vips_error("the decoder reported an error while reading pixel data")};
    return Image{target.width, target.height, bands, std::move(out)};
}

} // namespace

Result<Image> stream_lanczos3(VipsImage* image, Size target, const LoadWatch* watch)
{
    switch (image->BandFmt) {
    case VIPS_FORMAT_UCHAR: return stream<std::uint8_t>(image, target, watch);
    case VIPS_FORMAT_USHORT: return stream<std::uint16_t>(image, target, watch);
    case VIPS_FORMAT_FLOAT: return stream<float>(image, target, watch);
    default: return Failure{"unexpected pixel format after decoding"};
    }
}

} // namespace vellomar::imaging::detail
