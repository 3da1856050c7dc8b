#pragma once

// The codecs written here rather than taken from libvips: farbfeld (small enough), QOI (libqoi's
// reference decoder accepts truncated data, so reading is ours; writing uses libqoi), and TGA
// writing (ImageMagick's TGA writer cannot be asked for run-length encoding through libvips).

#include "base/result.h"
#include "imaging/detail/byte_source.h"
#include "imaging/image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vellomar::imaging::detail {

// Our decoders give a picture row by row, top to bottom, so that it need not be held whole (a QOI
// file of 2 MB holds 512 MiB of pixels). The header, the size limit and whatever can be checked
// without decoding are checked when the reader is made.
class RowReader {
public:
    virtual ~RowReader() = default;
    Size size() const { return m_size; }
    std::uint32_t bands() const { return m_bands; }
    SampleFormat format() const { return m_format; }
    std::size_t row_bytes() const;
    // The next `n` rows into `out`; with the last row, also the checks of what follows it.
    virtual Status read(std::uint32_t n, std::uint8_t* out) = 0;
    // Back before the first row.
    virtual void rewind() = 0;

protected:
    RowReader(Size size, std::uint32_t bands, SampleFormat format) : m_size(size), m_bands(bands), m_format(format) {}

private:
    Size m_size;
    std::uint32_t m_bands;
    SampleFormat m_format;
};

// farbfeld: "farbfeld", width and height as 32-bit big-endian, then 16-bit big-endian RGBA.
// Decodes to 4 bands of U16.
Result<std::unique_ptr<RowReader>> farbfeld_rows(std::shared_ptr<const ByteSource> bytes);
// Writes a 4-band U16 picture.
std::vector<std::uint8_t> write_farbfeld(const Image& rgba16);

// QOI: decodes to 3 or 4 bands of U8 as its header says; fails on truncated or overlong data.
Result<std::unique_ptr<RowReader>> qoi_rows(std::shared_ptr<const ByteSource> bytes);

// The whole picture through a reader (for the fuzz targets).
Result<Image> read_farbfeld(const ByteSource& bytes);
Result<Image> read_qoi(const ByteSource& bytes);
// Writes a 3- or 4-band U8 picture.
Result<std::vector<std::uint8_t>> write_qoi(const Image& rgb8);

// TGA with run-length encoding (image types 10 and 11), top-left origin, from 1, 3 or 4 bands of U8.
std::vector<std::uint8_t> write_tga_rle(const Image& image8);

}  // namespace vellomar::imaging::detail
