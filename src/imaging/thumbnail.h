#pragma once

// The thumbnail job, `generate_thumbnail`, and the steps it is made of. Decoding and
// encoding use libvips (with its ImageMagick module for BMP, ICO, TGA, DDS, PAM and
// OpenEXR); no libvips type appears here. Safe to call from any number of threads at once.

#include "base/result.h"
#include "imaging/image.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vellomar::imaging {

// Error prefixes; the library's text follows them.
inline constexpr std::string_view open_error_prefix = "Failed to open image: ";
inline constexpr std::string_view save_error_prefix = "Failed to save thumbnail: ";

// Shrink-on-load: the JPEG and WebP decoders scale down while decoding, by a power of two, taken
// only while the decoded picture stays at least twice the thumbnail's size in both directions;
// our Lanczos3 then makes the thumbnail from it. A 169-megapixel WebP then costs a 2.6-megapixel
// decode. The other formats' libvips decoders cannot do it.
enum class ShrinkOnLoad { Allowed, Never };

struct ThumbnailOptions {
    ShrinkOnLoad shrink_on_load = ShrinkOnLoad::Allowed;
};

// The shrink-on-load factor (1, 2, 4 or 8) for a JPEG of `picture` pixels made into `thumbnail`;
// the decoder rounds the shrunk size up.
int jpeg_shrink_factor(Size picture, Size thumbnail);
// The same for a WebP: any power of two; the decoder rounds the scaled size to the nearest.
int webp_shrink_factor(Size picture, Size thumbnail);

// Decoding alone: the whole picture, at its own size. Errors begin with open_error_prefix.
Result<Image> decode_picture(const std::filesystem::path& source);

// Decoding, fitting into thumbnail_box, turning upright by the picture's orientation tag and drawing
// the watermark: the thumbnail in memory. Errors begin with open_error_prefix.
Result<Image> make_thumbnail(const std::filesystem::path& source, const Watermark* watermark,
                             ThumbnailOptions options = {});

// Encoding: creates or truncates `destination`, then encodes by its extension. Errors begin with
// save_error_prefix; a refusal after the file was created leaves it empty.
Status save_image(const Image& image, const std::filesystem::path& destination);

// The job: decodes `source` by its extension, fits it into 800 × 800 as it is seen upright, turns it
// upright, draws `watermark` (none when null, or when its pixels do not decode) near the
// bottom-right corner and saves it to `destination` by its extension, without an orientation tag.
// Sources and destinations that are not regular files (FIFOs, devices) are refused without blocking.
Status generate_thumbnail(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const Watermark* watermark);
Status generate_thumbnail(const std::filesystem::path& source, const std::filesystem::path& destination,
                          const Watermark* watermark, ThumbnailOptions options);

}  // namespace vellomar::imaging
