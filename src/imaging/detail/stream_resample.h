#pragma once

#include "base/result.h"
#include "imaging/detail/vips_support.h"
#include "imaging/image.h"

namespace vellomar::imaging::detail {

// The fit rule's resampling, a separable Lanczos3 (a = 3): a vertical pass into single-precision
// values, then a horizontal pass; the kernel is widened by the reduction factor when shrinking,
// weights are normalised to 1, results are clamped to the format's range and rounded half away
// from zero. It is the job's one resampler, for enlarging and shrinking alike (libvips enlarges
// with a bicubic kernel whatever kernel is asked for).

// That resampling of a (lazy) libvips image, without holding the decoded picture: this thread pulls strips from the
// decoder while a helper thread runs the vertical pass over a ring of rows and the horizontal pass
// per output row. Decoding JPEG is single-threaded, so the arithmetic hides behind it.
Result<Image> stream_lanczos3(VipsImage* image, Size target, const LoadWatch* watch);

// The watermark's scaling, the same way: the resampling of the picture turned into 8-bit RGBA
// (convert_format, then convert_bands), of which only the first `rows` rows are made.
// The vertical pass runs on the picture's own bands (one for grey) and is spread to RGBA only
// before the horizontal pass: the same values for a quarter of the work. Every row is decoded all
// the same, so that a picture broken anywhere fails whatever part of it is drawn.
Result<Image> stream_lanczos3_rgba8(VipsImage* image, Size target, std::uint32_t rows, const LoadWatch* watch);

}  // namespace vellomar::imaging::detail
