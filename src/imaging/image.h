#pragma once

// Pixel-level pieces of the thumbnail job: sizes and the fit rule, decoded pictures in
// memory, the watermark, its geometry and the blending rule. The job itself is in thumbnail.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vellomar::imaging {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(Size, Size) = default;
};

// The box every thumbnail fits in.
inline constexpr Size thumbnail_box{800, 800};

// Limit on a picture's decoded pixel data (width × height × bytes per pixel), checked from its header.
inline constexpr std::uint64_t max_decoded_bytes = 536'870'912;

// The fit rule: the size a w × h picture takes in a bw × bh box. Same size as the box: unchanged;
// otherwise both sides times min(bw ÷ w, bh ÷ h) in double precision, rounded half away from zero,
// at least 1. A zero-sized picture or box answers the picture's own size.
Size fit_size(Size picture, Size box);

// The orientation tag of a picture (EXIF's, and TIFF's own): how the stored pixels are turned to be
// seen upright. 1 as stored, 2 mirrored left to right, 3 turned half round, 4 mirrored top to
// bottom, 5 mirrored along the top-left to bottom-right diagonal, 6 turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 turned a quarter anticlockwise. Other values count as 1.
using Orientation = int;

// The upright size of a picture stored at `stored`: 5 to 8 swap the sides. Swapping again gives
// the stored size back.
Size upright_size(Size stored, Orientation orientation);

enum class SampleFormat { U8, U16, F32 };

// A decoded picture in memory: interleaved samples, row after row, `bands` samples per pixel
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA). F32 samples are nominally in 0..1.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bands = 0;
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<float>> samples;

    static Image blank(Size size, std::uint32_t bands, SampleFormat format);

    Size size() const { return {width, height}; }
    SampleFormat format() const { return static_cast<SampleFormat>(samples.index()); }
    bool has_alpha() const { return bands == 2 || bands == 4; }
    std::size_t sample_count() const { return std::size_t{width} * height * bands; }
    // Sample c of pixel (x, y) as a double in the format's own scale (0..255, 0..65535 or 0..1).
    double sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) const;
};

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(Rgba8, Rgba8) = default;
};

// Source-over of `top` onto `bottom` in single-precision floats, operation by operation: with
// fa = top.a ÷ 255 and ba = bottom.a ÷ 255, the alpha is ao = fa + ba − fa × ba and each colour is
// (cb ÷ 255 × ba × (1 − fa) + ct ÷ 255 × fa) ÷ ao × 255; both are clamped to 0..255 and truncated.
// A top of alpha 0 (or an ao of 0) leaves `bottom` as it is, a top of alpha 255 replaces it.
Rgba8 blend_pixel(Rgba8 bottom, Rgba8 top);

// Pixel (x, y) converted to 8-bit RGBA (grey spreads to RGB, a missing alpha is 255, 16-bit values
// are rounded to the nearest 8-bit value, floats are clamped to 0..1 and rounded).
Rgba8 read_rgba8(const Image& image, std::uint32_t x, std::uint32_t y);
// Stores an 8-bit RGBA value in the picture's own format: without alpha the alpha is dropped, grey
// keeps the luminance (Rec. 709 weights 0.2126, 0.7152, 0.0722 in integers, truncated), 16-bit
// takes v × 257 and floats v ÷ 255.
void write_rgba8(Image& image, std::uint32_t x, std::uint32_t y, Rgba8 value);

// The studio's watermark: its encoded bytes and the size its header announces. Its pixels are
// decoded and scaled only when a thumbnail needs them, once for each scaled size, and kept for the
// import's next pictures of that size (the last few sizes), so that the many pictures of an
// import that share a thumbnail size share one scaling. Copies share one state, and every member
// may be called from any number of threads at once: jobs running side by side share one
// Watermark read-only.
class Watermark {
public:
    // w0 × h0, as decoded.
    Size size() const;
    // The watermark scaled to `fitted` by the fit rule's resampling, in 8-bit RGBA, of which only
    // the first `rows` rows (at most fitted.height) are made: the rest could not fall inside the
    // thumbnail. Null when its pixels do not decode. The same object for the same arguments while
    // that size is kept.
    std::shared_ptr<const Image> scaled(Size fitted, std::uint32_t rows) const;

private:
    struct State;
    explicit Watermark(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    friend std::optional<Watermark> watermark_from_bytes(std::vector<std::uint8_t> bytes);
    std::shared_ptr<State> m_state;
};

// Watermark bytes with the decoder that their signature names (the signature table, in its
// order); the bytes are copied. None for bytes with no known signature (a TGA file, for instance),
// for AVIF, for a header that does not decode and for pictures above max_decoded_bytes; pixel
// data that fails to decode gives no scaled watermark later. Call once per import and share the
// result with every job.
std::optional<Watermark> decode_watermark(std::span<const std::uint8_t> bytes);
// The same from the whole of a watermark file. None when it cannot be read, including a FIFO, a
// device or a folder, which are refused before anything is read.
std::optional<Watermark> load_watermark_file(const std::filesystem::path& path);

// The box tw × th the watermark is fitted into and the margins;
// none when tw or th computes to 0.
struct WatermarkTarget {
    Size box;
    std::int64_t margin_x = 0;
    std::int64_t margin_y = 0;
    friend bool operator==(const WatermarkTarget&, const WatermarkTarget&) = default;
};
std::optional<WatermarkTarget> watermark_target(Size thumbnail, Size watermark);

// The top-left corner of the scaled watermark, from its actual size.
struct Position {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(Position, Position) = default;
};
Position watermark_position(Size thumbnail, Size scaled_watermark, const WatermarkTarget& target);

// Blends an 8-bit RGBA picture onto the thumbnail at `at`, clipped at the right and
// bottom edges; every pixel of the drawn rectangle passes through 8-bit RGBA.
void draw_watermark(Image& thumbnail, const Image& scaled_watermark_rgba8, Position at);

// The picture turned upright by its orientation tag; the same picture for 1.
Image upright(Image stored, Orientation orientation);

// Sample-format and band conversions used before encoding.
Image convert_format(const Image& image, SampleFormat format);
Image convert_bands(const Image& image, std::uint32_t bands);

}  // namespace vellomar::imaging
