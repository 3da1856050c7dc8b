#pragma once

#include "imaging/detail/result.h"
#include "imaging/detail/vips_support.h"
#include "imaging/image.h"

namespace vellomar::imaging::detail {

// The fit rule's resampling of a (lazy) libvips image, bit for bit what lanczos3_resample gives on
// the decoded picture, without holding the decoded picture: this thread pulls strips from the
// decoder while a helper thread runs the vertical pass over a ring of rows and the horizontal pass
// per output row. Decoding JPEG is single-threaded, so the arithmetic hides behind it.
Result<Image> stream_lanczos3(VipsImage* image, Size target, const LoadWatch* watch);

} // namespace vellomar::imaging::detail
