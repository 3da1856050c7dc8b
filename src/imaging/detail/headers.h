#pragma once

// Checks made on a picture's bytes before the codec library decodes any pixel: the size of the
// decoded pixel data from the header, and the stream structure where the library is lenient
// (libvips accepts a PNG with a wrong chunk checksum and a truncated Radiance file).

#include "base/result.h"
#include "imaging/detail/byte_source.h"
#include "imaging/image.h"

#include <cstdint>

namespace vellomar::imaging::detail {

// Shape of the decoded pixel data as a header announces it.
struct PixelLayout {
    Size size;
    std::uint32_t bands = 0;
    std::uint32_t bytes_per_sample = 1;
};

// Passes when width × height × bands × bytes per sample stays within max_decoded_bytes.
Status check_decoded_size(const PixelLayout& layout);

// Header readers for the formats that libvips hands to ImageMagick, which decodes the whole
// picture before libvips sees its size.
Result<PixelLayout> read_bmp_header(const ByteSource& bytes);
Result<PixelLayout> read_tga_header(const ByteSource& bytes);
Result<PixelLayout> read_ico_header(const ByteSource& bytes);
Result<PixelLayout> read_dds_header(const ByteSource& bytes);
Result<PixelLayout> read_pam_header(const ByteSource& bytes);

// PNG: the signature, IHDR first, every chunk complete with a correct CRC, IEND present.
Status check_png_stream(const ByteSource& bytes);

// Binary and ASCII PNM (P1 to P6): a valid header, the size limit, and all the pixel data present
// (libvips pads a truncated file).
Status check_pnm_stream(const ByteSource& bytes);

// Radiance HDR: header, resolution line and every scanline complete.
Status check_radiance_stream(const ByteSource& bytes);

}  // namespace vellomar::imaging::detail
