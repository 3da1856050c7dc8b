/*
 * Decodes farbfeld and QOI through row readers and writes farbfeld, QOI and run-length TGA.
 * farbfeld_rows and qoi_rows check what they can without decoding and return a reader over a
 * shared ByteSource; read_all drives one over a whole picture. QoiRows carries the previous pixel,
 * the index and the pending run between calls, so rows come in order and rewind starts over.
 */
#include "imaging/detail/codecs.h"

#include "imaging/detail/headers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#define QOI_NO_STDIO
#define QOI_IMPLEMENTATION
#include <qoi.h>

namespace vellomar::imaging::detail {

namespace {

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Row r starts at byte 16 + r × width × 8, so each row is read on its own and rewind only resets
// the counter.
class FarbfeldRows final : public RowReader {
public:
    FarbfeldRows(std::shared_ptr<const ByteSource> bytes, Size size)
        : RowReader(size, 4, SampleFormat::U16), m_bytes(std::move(bytes)), m_chunk(std::size_t{size.width} * 8)
    {
    }
    Status read(std::uint32_t n, std::uint8_t* out) override
    {
        auto* samples = reinterpret_cast<std::uint16_t*>(out);
        for (std::uint32_t r = 0; r < n; ++r, ++m_row) {
            // A short read fails the call, with the rows before it already in out.
            if (!m_bytes->read_exact(16 + std::uint64_t{m_row} * m_chunk.size(), m_chunk))
                return failure("farbfeld: read error");
            for (std::size_t i = 0; i + 1 < m_chunk.size(); i += 2)
                *samples++ = static_cast<std::uint16_t>((m_chunk[i] << 8) | m_chunk[i + 1]);
        }
        return {};
    }
    void rewind() override { m_row = 0; }

private:
    std::shared_ptr<const ByteSource> m_bytes;
    std::vector<std::uint8_t> m_chunk;
    std::uint32_t m_row = 0;
};

// Forward reading with a buffer, up to a given end.
class ForwardReader {
public:
    ForwardReader(const ByteSource& bytes, std::uint64_t begin, std::uint64_t end)
        : m_bytes(bytes), m_begin(begin), m_end(end), m_offset(begin)
    {
    }
    std::uint64_t left() const { return m_end - m_offset + (m_len - m_pos); }
    // Next byte; only called while left() > 0.
    std::uint8_t next()
    {
        if (m_pos == m_len) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_end - m_offset));
            m_len = m_bytes.read_at(m_offset, std::span(m_buffer.data(), n));
            if (m_len < n) {  // a read error, or a file that shrank
                m_failed = true;
                // Pulling the end back to what arrived makes left() fall to zero, so callers that
                // check left() stop instead of reading on.
                m_end = m_offset + m_len;
            }
            m_offset += m_len;
            m_pos = 0;
            if (m_len == 0)
                return 0;
        }
        return m_buffer[m_pos++];
    }
    bool failed() const { return m_failed; }
    void rewind()
    {
        m_offset = m_begin;
        m_pos = m_len = 0;
        m_failed = false;
    }

private:
    const ByteSource& m_bytes;
    std::uint64_t m_begin;
    std::uint64_t m_end;
    std::uint64_t m_offset;
    std::array<std::uint8_t, 1 << 16> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_failed = false;
};

// QOI's header is 14 bytes and its stream ends in an 8-byte marker of seven zeros and a one.
constexpr std::size_t qoi_header_size = 14;
constexpr std::array<std::uint8_t, 8> qoi_padding{0, 0, 0, 0, 0, 0, 0, 1};

class QoiRows final : public RowReader {
public:
    // m_bytes is declared before m_data, so it is set when m_data is built from it; qoi_rows
    // checked that the file holds header and marker, so the end offset cannot wrap.
    QoiRows(std::shared_ptr<const ByteSource> bytes, Size size, std::uint32_t channels)
        : RowReader(size, channels, SampleFormat::U8), m_bytes(std::move(bytes)),
          m_data(*m_bytes, qoi_header_size, m_bytes->size() - qoi_padding.size())
    {
    }

    // Every pixel is decoded into the 4-byte m_px and its first `channels` bytes are copied out.
    Status read(std::uint32_t n, std::uint8_t* out) override
    {
        const std::uint32_t channels = bands();
        const std::uint64_t pixels = std::uint64_t{size().width} * n;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            if (m_run > 0) {
                --m_run;
            } else {
                if (m_data.left() == 0)
                    return failure("QOI: truncated data");
                const std::uint8_t b1 = m_data.next();
                // need() checks the bytes an op takes after its tag, so a file cut mid-chunk fails
                // rather than reading past the data.
                auto need = [&](std::uint64_t k) { return m_data.left() >= k; };
                // 0xfe and 0xff come first, as their top bits 11 are also a run's tag.
                if (b1 == 0xfe) {
                    if (!need(3))
                        return failure("QOI: truncated data");
                    for (int c = 0; c < 3; ++c)
                        m_px[c] = m_data.next();
                } else if (b1 == 0xff) {
                    if (!need(4))
                        return failure("QOI: truncated data");
                    for (int c = 0; c < 4; ++c)
                        m_px[c] = m_data.next();
                } else if ((b1 & 0xc0) == 0x00) {
                    m_px = m_index[b1];
                } else if ((b1 & 0xc0) == 0x40) {
                    // Diff op: each 2-bit field is a difference biased by 2, e.g. 0x79 gives red
                    // +1, green 0, blue −1; the cast wraps, so 0 − 1 gives 255.
                    m_px[0] = static_cast<std::uint8_t>(m_px[0] + ((b1 >> 4) & 3) - 2);
                    m_px[1] = static_cast<std::uint8_t>(m_px[1] + ((b1 >> 2) & 3) - 2);
                    m_px[2] = static_cast<std::uint8_t>(m_px[2] + (b1 & 3) - 2);
                } else if ((b1 & 0xc0) == 0x80) {
                    if (!need(1))
                        return failure("QOI: truncated data");
                    const std::uint8_t b2 = m_data.next();
                    // Luma op: green moves by the low six bits minus 32, red and blue by that plus
                    // their 4-bit field minus 8: b1 0xa8 and b2 0x97 give green +8, red +9, blue
                    // +7.
                    const int vg = (b1 & 0x3f) - 32;
                    m_px[0] = static_cast<std::uint8_t>(m_px[0] + vg - 8 + ((b2 >> 4) & 0x0f));
                    m_px[1] = static_cast<std::uint8_t>(m_px[1] + vg);
                    m_px[2] = static_cast<std::uint8_t>(m_px[2] + vg - 8 + (b2 & 0x0f));
                } else {
                    // Run op: this pixel now plus b1 & 0x3f repeats, so 0xc2 gives three pixels;
                    // as 0xfe and 0xff are taken, a run is at most 62.
                    m_run = b1 & 0x3f;
                }
                // The start pixel (0,0,0,255), for example, hashes to 2805 % 64 = 53. The repeats
                // of a run are not stored again.
                m_index[(m_px[0] * 3 + m_px[1] * 5 + m_px[2] * 7 + m_px[3] * 11) % 64] = m_px;
            }
            std::memcpy(out + i * channels, m_px.data(), channels);
        }
        // A source that delivered less than asked shows here even when every pixel of these rows
        // was decoded.
        if (m_data.failed())
            return failure("QOI: read error");
        m_row += n;
        if (m_row == size().height)
            return check_end();
        return {};
    }

    void rewind() override
    {
        m_data.rewind();
        m_index = {};
        // Decoding starts from opaque black with an empty index, as QOI requires; this is the same
        // state the member defaults give a new reader.
        m_px = {0, 0, 0, 255};
        m_run = 0;
        m_row = 0;
    }

private:
    Status check_end() const
    {
        if (m_run > 0)
            return failure("QOI: run beyond the last pixel");
        std::array<std::uint8_t, qoi_padding.size()> tail{};
        // All data must be consumed up to the marker, which is read again from the file's own last
        // 8 bytes: trailing chunks and a wrong marker both fail.
        if (m_data.left() != 0 || !m_bytes->read_exact(m_bytes->size() - tail.size(), tail) || tail != qoi_padding)
            return failure("QOI: missing end marker");
        return {};
    }

    std::shared_ptr<const ByteSource> m_bytes;
    ForwardReader m_data;
    std::array<std::array<std::uint8_t, 4>, 64> m_index{};
    std::array<std::uint8_t, 4> m_px{0, 0, 0, 255};
    std::uint64_t m_run = 0;
    std::uint32_t m_row = 0;
};

Result<Image> read_all(Result<std::unique_ptr<RowReader>> reader)
{
    const std::unique_ptr<RowReader> r = TRY(std::move(reader));
    // Holds the whole picture in the reader's format and fills it with one read of every row.
    Image image = Image::blank(r->size(), r->bands(), r->format());
    auto* data = static_cast<std::uint8_t*>(std::visit([](auto& v) -> void* { return v.data(); }, image.samples));
    TRY(r->read(r->size().height, data));
    return image;
}

// A ByteSource that the caller keeps alive, as the readers take shared ones.
std::shared_ptr<const ByteSource> borrowed(const ByteSource& bytes)
{
    // Aliasing constructor with an empty owner: nothing is counted or deleted, so the pointer
    // holds only while the caller's object lives, as in read_farbfeld and read_qoi.
    return std::shared_ptr<const ByteSource>(std::shared_ptr<const ByteSource>(), &bytes);
}

}  // namespace

std::size_t RowReader::row_bytes() const
{
    // Bytes in one row are width × bands × 1, 2 or 4 by sample format; e.g. 100 pixels of 4-band
    // U16 take 800.
    return std::size_t{m_size.width} * m_bands
           * (m_format == SampleFormat::U8    ? 1
              : m_format == SampleFormat::U16 ? 2
                                              : 4);
}

Result<std::unique_ptr<RowReader>> farbfeld_rows(std::shared_ptr<const ByteSource> bytes)
{
    std::array<std::uint8_t, 16> head{};
    if (!bytes->read_exact(0, head))
        return failure("farbfeld: file too short for a header");
    if (std::memcmp(head.data(), "farbfeld", 8) != 0)
        return failure("farbfeld: missing farbfeld signature");
    const Size size{be32(head.data() + 8), be32(head.data() + 12)};
    if (size.width == 0 || size.height == 0)
        return failure("farbfeld: invalid dimensions");
    TRY(check_decoded_size({size, 4, 2}));
    const std::uint64_t data = std::uint64_t{size.width} * size.height * 8;
    // read_exact above proved at least 16 bytes, so size() − 16 cannot wrap; a 2 × 3 picture needs
    // 48 data bytes.
    if (bytes->size() - 16 < data)
        return failure("farbfeld: truncated pixel data");
    return std::unique_ptr<RowReader>(std::make_unique<FarbfeldRows>(std::move(bytes), size));
}

Result<Image> read_farbfeld(const ByteSource& bytes) { return read_all(farbfeld_rows(borrowed(bytes))); }

std::vector<std::uint8_t> write_farbfeld(const Image& image)
{
    const auto& samples = std::get<std::vector<std::uint16_t>>(image.samples);
    std::vector<std::uint8_t> out;
    out.reserve(16 + samples.size() * 2);
    out.insert(out.end(), {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'});
    put_be32(out, image.width);
    put_be32(out, image.height);
    for (std::uint16_t v : samples) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

Result<std::unique_ptr<RowReader>> qoi_rows(std::shared_ptr<const ByteSource> bytes)
{
    std::array<std::uint8_t, qoi_header_size> head{};
    if (!bytes->read_exact(0, head))
        return failure("QOI: file too short for a header");
    if (std::memcmp(head.data(), "qoif", 4) != 0)
        return failure("QOI: missing qoif signature");
    const Size size{be32(head.data() + 4), be32(head.data() + 8)};
    // Byte 12 is the channel count and byte 13 the colour space, 0 or 1; any other value refuses
    // the file.
    const std::uint32_t channels = head[12];
    if (size.width == 0 || size.height == 0 || (channels != 3 && channels != 4) || head[13] > 1)
        return failure("QOI: invalid header");
    TRY(check_decoded_size({size, channels, 1}));
    if (bytes->size() < qoi_header_size + qoi_padding.size())
        return failure("QOI: truncated data");
    // A chunk of one byte encodes at most 62 pixels: refuse at once when the data is far too short
    // for the announced size.
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    // 1000 × 1000 pixels, for example, need at least 16,129 data bytes; the exact end is checked
    // by check_end.
    if (pixels / 62 > bytes->size() - qoi_header_size - qoi_padding.size())
        return failure("QOI: truncated data");
    return std::unique_ptr<RowReader>(std::make_unique<QoiRows>(std::move(bytes), size, channels));
}

Result<Image> read_qoi(const ByteSource& bytes) { return read_all(qoi_rows(borrowed(bytes))); }

Result<std::vector<std::uint8_t>> write_qoi(const Image& image)
{
    const auto& samples = std::get<std::vector<std::uint8_t>>(image.samples);
    qoi_desc desc{image.width, image.height, static_cast<unsigned char>(image.bands), QOI_SRGB};
    int length = 0;
    void* encoded = qoi_encode(samples.data(), &desc, &length);
    if (!encoded)
        return failure("QOI: the encoder refused the picture");
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(encoded), static_cast<std::uint8_t*>(encoded) + length);
    // qoi.h allocates with malloc unless QOI_MALLOC is set, which this file does not do; hence
    // std::free.
    std::free(encoded);
    return out;
}

std::vector<std::uint8_t> write_tga_rle(const Image& image)
{
    const auto& s = std::get<std::vector<std::uint8_t>>(image.samples);
    const std::uint32_t bands = image.bands;
    const bool grey = bands == 1;
    std::vector<std::uint8_t> out;
    out.reserve(18 + s.size() / 2);
    // Byte 2 is the image type, bytes 12 to 15 the width and height little-endian, byte 16 the
    // bits per pixel; in byte 17, 0x20 sets a top-left origin and 8 gives the alpha bits.
    const std::uint8_t header[18] = {0,
                                     0,
                                     static_cast<std::uint8_t>(grey ? 11 : 10),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(image.width),
                                     static_cast<std::uint8_t>(image.width >> 8),
                                     static_cast<std::uint8_t>(image.height),
                                     static_cast<std::uint8_t>(image.height >> 8),
                                     static_cast<std::uint8_t>(bands * 8),
                                     static_cast<std::uint8_t>(0x20 | (bands == 4 ? 8 : 0))};
    out.insert(out.end(), header, header + 18);
    // TGA stores colour as blue, green, red, so the first and third bands swap; alpha and grey go
    // through as they are.
    auto pixel = [&](std::size_t i, std::uint8_t* dst) {
        const std::uint8_t* p = s.data() + i * bands;
        if (grey) {
            dst[0] = p[0];
        } else {
            dst[0] = p[2];
            dst[1] = p[1];
            dst[2] = p[0];
            if (bands == 4)
                dst[3] = p[3];
        }
    };
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(s.data() + a * bands, s.data() + b * bands, bands) == 0;
    };
    std::uint8_t px[4];
    // Packets never cross a row, as TGA readers expect.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::size_t row = std::size_t{y} * image.width;
        std::uint32_t x = 0;
        while (x < image.width) {
            std::uint32_t run = 1;
            // A run packet holds up to 128 equal pixels: its byte 0x80 | (count − 1) and one
            // pixel, e.g. 3 equal pixels give 0x82.
            while (x + run < image.width && run < 128 && same(row + x, row + x + run))
                ++run;
            if (run > 1) {
                out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
                pixel(row + x, px);
                out.insert(out.end(), px, px + bands);
                x += run;
                continue;
            }
            std::uint32_t raw = 1;
            // A raw packet stops where the next two pixels are equal, so that a run can start
            // there: the row A A A B C D D gives 0x82 A, 0x01 B C, 0x81 D.
            while (x + raw < image.width && raw < 128
                   && !(x + raw + 1 < image.width && same(row + x + raw, row + x + raw + 1)))
                ++raw;
            out.push_back(static_cast<std::uint8_t>(raw - 1));
            for (std::uint32_t k = 0; k < raw; ++k) {
                pixel(row + x + k, px);
                out.insert(out.end(), px, px + bands);
            }
            x += raw;
        }
    }
    // TGA 2.0 footer, so that readers need not guess.
    const std::uint8_t footer[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                                     'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    // Both area offsets are zero, meaning no extension or developer area, and the signature
    // follows.
    out.insert(out.end(), footer, footer + 26);
    return out;
}

}  // namespace vellomar::imaging::detail
