#include "imaging/detail/vips_support.h"

#include "imaging/detail/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vellomar::imaging::detail {

Problem ensure_vips()
{
    static std::once_flag once;
    static Problem outcome;
    std::call_once(once, [] {
        if (VIPS_INIT("vellomar") != 0) {
            outcome = "unable to start libvips: " + take_vips_error("unknown error");
            return;
        }
        vips_cache_set_max(0);
    });
    return outcome;
}

std::string take_vips_error(std::string_view fallback)
{
    char* text = vips_error_buffer_copy();
    std::string raw = text ? text : "";
    g_free(text);
    std::string joined;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string line = raw.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty()) {
            if (!joined.empty())
                joined += "; ";
            joined += line;
        }
        start = end + 1;
    }
    return joined.empty() ? std::string(fallback) : joined;
}

LoadWatch::LoadWatch(VipsOperation* op) : m_op(op)
{
    g_object_ref(m_op);
    m_handler = g_signal_connect(m_op, "invalidate", G_CALLBACK(&LoadWatch::on_invalidate), this);
}

LoadWatch::~LoadWatch()
{
    g_signal_handler_disconnect(m_op, m_handler);
    g_object_unref(m_op);
}

void LoadWatch::on_invalidate(VipsOperation*, gpointer self)
{
    static_cast<LoadWatch*>(self)->m_failed.store(true);
}

namespace {

VipsBandFormat band_format(SampleFormat format)
{
    switch (format) {
    case SampleFormat::U8: return VIPS_FORMAT_UCHAR;
    case SampleFormat::U16: return VIPS_FORMAT_USHORT;
    case SampleFormat::F32: return VIPS_FORMAT_FLOAT;
    }
    return VIPS_FORMAT_UCHAR;
}

VipsInterpretation interpretation(const Image& image)
{
    const bool grey = image.bands < 3;
    switch (image.format()) {
    case SampleFormat::U16: return grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
    default: return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    }
}

template <class T>
void quantise(const float* in, std::size_t n, std::vector<T>& out)
{
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::clamp(in[i], 0.0f, max_value<T>());
        if constexpr (std::is_same_v<T, float>)
            out[i] = v;
        else
            out[i] = static_cast<T>(std::round(v));
    }
}

} // namespace

Result<ImageRef> wrap_image(const Image& image)
{
    const void* data = std::visit([](const auto& v) -> const void* { return v.data(); }, image.samples);
    const std::size_t bytes = std::visit([](const auto& v) { return v.size() * sizeof(v[0]); }, image.samples);
    ImageRef raw(vips_image_new_from_memory(data, bytes, static_cast<int>(image.width), static_cast<int>(image.height),
                                            static_cast<int>(image.bands), band_format(image.format())));
    if (!raw)
        return Failure{take_vips_error("unable to wrap the picture")};
    ImageRef tagged;
    if (vips_copy(raw.get(), tagged.out(), "interpretation", interpretation(image), nullptr))
        return Failure{take_vips_error("unable to wrap the picture")};
    return tagged;
}

Result<Image> realise(VipsImage* image, const LoadWatch* watch)
{
    std::size_t length = 0;
    void* memory = vips_image_write_to_memory(image, &length);
    const bool failed = memory == nullptr || (watch && watch->failed());
    if (failed) {
        g_free(memory);
        return Failure{take_vips_error("the decoder reported an error while reading pixel data")};
    }
    Image out;
    out.width = static_cast<std::uint32_t>(image->Xsize);
    out.height = static_cast<std::uint32_t>(image->Ysize);
    out.bands = static_cast<std::uint32_t>(image->Bands);
    auto fill = [&](auto tag) {
        using T = decltype(tag);
        std::vector<T> samples(length / sizeof(T));
        std::memcpy(samples.data(), memory, samples.size() * sizeof(T));
        out.samples = std::move(samples);
    };
    switch (image->BandFmt) {
    case VIPS_FORMAT_UCHAR: fill(std::uint8_t{}); break;
    case VIPS_FORMAT_USHORT: fill(std::uint16_t{}); break;
    case VIPS_FORMAT_FLOAT: fill(float{}); break;
    default:
        g_free(memory);
        return Failure{"unexpected pixel format after decoding"};
    }
    g_free(memory);
    return out;
}

Result<Image> shrink_lanczos3(VipsImage* image, Size target, SampleFormat format, const LoadWatch* watch)
{
    const Size from{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
    ImageRef current;
    if (vips_cast(image, current.out(), VIPS_FORMAT_FLOAT, nullptr))
        return Failure{take_vips_error("unable to convert the picture to floats")};
    if (target.height != from.height) {
        ImageRef next;
        const double factor = static_cast<double>(from.height) / target.height;
        if (vips_reducev(current.get(), next.out(), factor, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr))
            return Failure{take_vips_error("unable to shrink the picture")};
        current = next;
    }
    if (target.width != from.width) {
        ImageRef next;
        const double factor = static_cast<double>(from.width) / target.width;
        if (vips_reduceh(current.get(), next.out(), factor, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr))
            return Failure{take_vips_error("unable to shrink the picture")};
        current = next;
    }
    if (static_cast<std::uint32_t>(current->Xsize) != target.width
        || static_cast<std::uint32_t>(current->Ysize) != target.height)
        return Failure{"the reduction produced " + std::to_string(current->Xsize) + " x "
                       + std::to_string(current->Ysize) + " pixels instead of " + std::to_string(target.width)
                       + " x " + std::to_string(target.height)};
    auto floats = realise(current.get(), watch);
    if (!floats)
        return floats.failure();
    const auto& in = std::get<std::vector<float>>(floats->samples);
    Image out{target.width, target.height, floats->bands, {}};
    switch (format) {
    case SampleFormat::U8: {
        std::vector<std::uint8_t> v;
        quantise(in.data(), in.size(), v);
        out.samples = std::move(v);
        break;
    }
    case SampleFormat::U16: {
        std::vector<std::uint16_t> v;
        quantise(in.data(), in.size(), v);
        out.samples = std::move(v);
        break;
    }
    case SampleFormat::F32: {
        std::vector<float> v;
        quantise(in.data(), in.size(), v);
        out.samples = std::move(v);
        break;
    }
    }
    return out;
}

} // namespace vellomar::imaging::detail
