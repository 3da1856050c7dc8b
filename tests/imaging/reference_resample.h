#pragma once

// Whole-picture resamplers to check the streaming ones against; the thumbnail job uses neither.

#include "base/result.h"
#include "imaging/image.h"

namespace vellomar::imaging {

// The fit rule's separable Lanczos3 (a = 3) on a picture in memory: a vertical pass into
// single-precision values, then a horizontal pass; the kernel is widened by the reduction factor
// when shrinking, weights are normalised to 1, results are clamped to the format's range and
// rounded half away from zero. The job's streaming resamplers (imaging/detail/stream_resample.h)
// give these bits without holding the decoded picture.
Image lanczos3_resample(const Image& image, Size size);

// libvips' own Lanczos3 reduction (reducev then reduceh, gap 0, so the kernel is widened by the
// reduction factor) on single-precision samples, then clamped and rounded half away from zero
// into the picture's format. Both sides of `size` must be at most the picture's, and not 0.
Result<Image> shrink_with_libvips(const Image& image, Size size);

}  // namespace vellomar::imaging
