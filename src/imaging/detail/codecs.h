#pragma once

// The codecs written here rather than taken from libvips: farbfeld (small enough), QOI (libqoi's
// reference decoder accepts truncated data, so reading is ours; writing uses libqoi), and TGA
// writing (ImageMagick's TGA writer cannot be asked for run-length encoding through libvips).

#include "imaging/detail/byte_source.h"
#include "imaging/detail/result.h"
#include "imaging/image.h"

#include <cstdint>
#include <vector>

namespace vellomar::imaging::detail {

// farbfeld: "farbfeld", width and height as 32-bit big-endian, then 16-bit big-endian RGBA.
// Decodes to 4 bands of U16. The size limit is checked before anything is allocated.
Result<Image> read_farbfeld(const ByteSource& bytes);
// Writes a 4-band U16 picture.
std::vector<std::uint8_t> write_farbfeld(const Image& rgba16);

// QOI: decodes to 3 or 4 bands of U8 as its header says; fails on truncated or overlong data.
Result<Image> read_qoi(const ByteSource& bytes);
// Writes a 3- or 4-band U8 picture.
Result<std::vector<std::uint8_t>> write_qoi(const Image& rgb8);

// TGA with run-length encoding (image types 10 and 11), top-left origin, from 1, 3 or 4 bands of U8.
std::vector<std::uint8_t> write_tga_rle(const Image& image8);

} // namespace vellomar::imaging::detail
