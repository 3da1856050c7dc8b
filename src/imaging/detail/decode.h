#pragma once

#include "base/result.h"
#include "imaging/detail/byte_source.h"
#include "imaging/detail/formats.h"
#include "imaging/detail/vips_support.h"
#include "imaging/image.h"

#include <filesystem>
#include <memory>
#include <span>

namespace vellomar::imaging::detail {

// A picture whose header has been read and checked; its pixels are decoded when `image` is
// computed. `image` is normalised: 1 to 4 bands of U8, U16 or F32, no coding, grey or RGB.
struct OpenedPicture {
    Format format = Format::Png;
    ImageRef image;
    std::shared_ptr<LoadWatch> watch;        // the loader, when libvips decodes the pixels
    std::shared_ptr<const FileSource> file;  // the checked descriptor that the decoder reads through
    Orientation orientation = 1;             // the decoder's reading of the picture's orientation tag

    Size size() const { return {static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)}; }
    SampleFormat sample_format() const;
    Result<Image> decode_all() const { return realise(image.get(), watch.get()); }
};

// The job's opening of its source: the decoder chosen by the extension alone, header checks, the size limit.
// libvips opens the file through the descriptor that was checked to be a regular file, never by
// the name again.
Result<OpenedPicture> open_picture_file(const std::filesystem::path& path);

// The same file opened again by a decoder that scales it down by `factor` while decoding: JPEG
// (2, 4 or 8) and WebP (any). Other formats answer a failure.
Result<OpenedPicture> reopen_shrunk(const OpenedPicture& picture, int factor);

// Watermark bytes: the decoder chosen by the signature table; the same checks. The bytes must
// outlive the result.
Result<OpenedPicture> open_picture_bytes(std::span<const std::uint8_t> bytes);

}  // namespace vellomar::imaging::detail
