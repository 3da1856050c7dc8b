/*
 * Checks a picture's bytes before any pixel is decoded. The BMP, TGA, ICO, DDS and PAM header
 * readers take fixed fields from their headers and build a PixelLayout. check_decoded_size
 * compares that layout's product with max_decoded_bytes. The PNG, PNM and Radiance checkers walk
 * the whole stream: PNG chunk by chunk with zlib's crc32, and PNM and Radiance byte by byte
 * through the buffered Reader. Every error is a message prefixed with the format's name. The PAM,
 * PNM and Radiance paths run check_decoded_size before any product of the dimensions, so that
 * product cannot overflow 64 bits; ICO sums its entries itself.
 */
#include "imaging/detail/headers.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <zlib.h>

namespace vellomar::imaging::detail {

namespace {

// Byte order helpers; each caller passes a pointer into an array that read_exact has filled, with
// at least two or four bytes left.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Prefixes the format name, so fail("BMP", "invalid dimensions") gives "BMP: invalid dimensions".
std::unexpected<std::string> fail(std::string_view format, std::string_view what)
{
    return failure(std::string(format) + ": " + std::string(what));
}

// Reads the PNG IHDR dimensions of an embedded PNG (ICO entries may hold one).
bool png_dimensions(const ByteSource& bytes, std::uint64_t offset, Size& size)
{
    // The 24 bytes hold the 8-byte signature, the IHDR chunk's length and type, and then the
    // big-endian width at 16 and height at 20. A short read returns false, so the caller keeps the
    // directory's size.
    std::array<std::uint8_t, 24> head{};
    if (!bytes.read_exact(offset, head) || std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    size = {be32(head.data() + 16), be32(head.data() + 20)};
    return true;
}

}  // namespace

// A layout with zero bands or zero bytes per sample passes, because nothing would be decoded. For
// example, with 4 bytes per pixel, the image passes while width × height is at most
// max_decoded_bytes ÷ 4, rounded down.
Status check_decoded_size(const PixelLayout& layout)
{
    // width × height fits 64 bits; the bytes per pixel are compared by division to stay exact.
    const std::uint64_t pixels = std::uint64_t{layout.size.width} * layout.size.height;
    const std::uint64_t per_pixel = std::uint64_t{layout.bands} * layout.bytes_per_sample;
    if (per_pixel == 0 || pixels <= max_decoded_bytes / per_pixel)
        return {};
    const std::string shape = std::to_string(layout.size.width) + " x " + std::to_string(layout.size.height)
                              + " pixels of " + std::to_string(layout.bands * layout.bytes_per_sample) + " bytes";
    return failure("image too large: " + shape + " exceed the limit of " + std::to_string(max_decoded_bytes)
                   + " bytes of decoded pixel data");
}

Result<PixelLayout> read_bmp_header(const ByteSource& bytes)
{
    // Thirty bytes cover the 14-byte file header and the DIB header up to the bit count at offset
    // 28.
    std::array<std::uint8_t, 30> h{};
    if (!bytes.read_exact(0, h))
        return fail("BMP", "file too short for a header");
    if (h[0] != 'B' || h[1] != 'M')
        return fail("BMP", "missing BM signature");
    // The DIB header's own size, at offset 14, tells the two layouts apart.
    const std::uint32_t dib = le32(h.data() + 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bpp = 0;
    // A 12-byte core header has 16-bit fields: width at 18, height at 20, planes at 22 and bit
    // count at 24.
    if (dib == 12) {
        width = le16(h.data() + 18);
        height = le16(h.data() + 20);
        bpp = le16(h.data() + 24);
    } else if (dib >= 16) {
        // Larger headers store width and height as signed 32-bit values, so the casts keep a
        // negative height, which marks rows stored top to bottom.
        width = static_cast<std::int32_t>(le32(h.data() + 18));
        height = static_cast<std::int32_t>(le32(h.data() + 22));
        bpp = le16(h.data() + 28);
    } else {
        return fail("BMP", "unsupported header size " + std::to_string(dib));
    }
    // In 64 bits the negation holds even for the most negative 32-bit height.
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0)
        return fail("BMP", "invalid dimensions");
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail("BMP", "unsupported bit depth " + std::to_string(bpp));
    // Only 32 bpp gives four bands; palette and 16-bit depths decode to three one-byte bands.
    return PixelLayout{{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, bpp == 32 ? 4u : 3u, 1};
}

Result<PixelLayout> read_tga_header(const ByteSource& bytes)
{
    // Fields of the 18-byte header: h[1] colour map type, h[2] image type, h[7] colour map entry
    // bits, width at 12, height at 14, h[16] pixel bits, and the low four bits of h[17] for alpha
    // bits.
    std::array<std::uint8_t, 18> h{};
    if (!bytes.read_exact(0, h))
        return fail("TGA", "file too short for a header");
    const std::uint8_t type = h[2];
    const std::uint32_t width = le16(h.data() + 12);
    const std::uint32_t height = le16(h.data() + 14);
    const std::uint32_t bpp = h[16];
    const std::uint32_t alpha_bits = h[17] & 0x0f;
    std::uint32_t bands = 0;
    switch (type) {
    case 1:
    case 9: {
        // Types 1 and 9 are colour-mapped, so they need a colour map; their pixels are 8- or
        // 16-bit indices.
        if (h[1] != 1)
            return fail("TGA", "colour-mapped image without a colour map");
        const std::uint32_t entry = h[7];
        // The band count comes from the map entry, not the index: 32-bit entries give four bands.
        bands = entry == 32 ? 4 : 3;
        if (bpp != 8 && bpp != 16)
            return fail("TGA", "unsupported index size " + std::to_string(bpp));
        break;
    }
    case 2:
    case 10:
        if (bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
            return fail("TGA", "unsupported pixel size " + std::to_string(bpp));
        // For example, 16 bpp with one alpha bit gives 4 bands, while 15 bpp or 24 bpp gives 3.
        bands = bpp == 32 || (bpp == 16 && alpha_bits > 0) ? 4 : 3;
        break;
    case 3:
    case 11:
        if (bpp != 8 && bpp != 16)
            return fail("TGA", "unsupported grey pixel size " + std::to_string(bpp));
        // Grey types: 8 bits give one band and 16 bits give two.
        bands = bpp == 16 ? 2 : 1;
        break;
    default: return fail("TGA", "unsupported image type " + std::to_string(type));
    }
    // The type is checked before the dimensions, so a file with both an unknown type and zero size
    // reports the type.
    if (width == 0 || height == 0)
        return fail("TGA", "invalid dimensions");
    return PixelLayout{{width, height}, bands, 1};
}

Result<PixelLayout> read_ico_header(const ByteSource& bytes)
{
    std::array<std::uint8_t, 6> h{};
    if (!bytes.read_exact(0, h))
        return fail("ICO", "file too short for a header");
    // The header holds a zero reserved word, a type of 1 or 2, and the entry count at 4; the
    // 16-byte directory entries follow from offset 6.
    if (le16(h.data()) != 0 || (le16(h.data() + 2) != 1 && le16(h.data() + 2) != 2))
        return fail("ICO", "invalid header");
    const std::uint32_t count = le16(h.data() + 4);
    if (count == 0)
        return fail("ICO", "no image in the file");
    // ImageMagick decodes every entry, so their sizes are added up.
    std::uint64_t total = 0;
    PixelLayout first;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, 16> e{};
        if (!bytes.read_exact(6 + 16ull * i, e))
            return fail("ICO", "truncated directory");
        // A width or height byte of 0 stands for 256.
        Size size{e[0] == 0 ? 256u : e[0], e[1] == 0 ? 256u : e[1]};
        const std::uint64_t length = le32(e.data() + 8);
        const std::uint64_t offset = le32(e.data() + 12);
        // offset and length are 32-bit values added in 64 bits, so the sum cannot wrap.
        if (length == 0 || offset + length > bytes.size())
            return fail("ICO", "entry " + std::to_string(i) + " lies outside the file");
        Size embedded;
        // When an entry's data starts with the PNG signature, its IHDR size replaces the
        // directory's size.
        if (png_dimensions(bytes, offset, embedded)) {
            if (embedded.width == 0 || embedded.height == 0)
                return fail("ICO", "entry " + std::to_string(i) + " holds a PNG without pixels");
            size = embedded;
        }
        // Only the first entry's size is returned, with four bands, although every entry is
        // checked.
        if (i == 0)
            first = {size, 4, 1};
        // Sides above 65535 count as too large whatever their product, which could wrap.
        total += std::uint64_t{size.width} * size.height * 4;
        // A 256 × 256 entry adds 262144 bytes. Setting total just past the limit makes the next
        // test fail.
        if (total > max_decoded_bytes || size.width > 65535 || size.height > 65535)
            total = max_decoded_bytes + 1;
        if (total > max_decoded_bytes)
            return failure("image too large: the icon's entries exceed the limit of "
                           + std::to_string(max_decoded_bytes) + " bytes of decoded pixel data");
    }
    return first;
}

Result<PixelLayout> read_dds_header(const ByteSource& bytes)
{
    std::array<std::uint8_t, 128> h{};
    if (!bytes.read_exact(0, h))
        return fail("DDS", "file too short for a header");
    // The magic is followed by a header size that must be 124.
    if (std::memcmp(h.data(), "DDS ", 4) != 0 || le32(h.data() + 4) != 124)
        return fail("DDS", "invalid header");
    // Height comes before width in this header. The result is always four one-byte bands, whatever
    // the pixel format.
    const std::uint32_t height = le32(h.data() + 12);
    const std::uint32_t width = le32(h.data() + 16);
    if (width == 0 || height == 0)
        return fail("DDS", "invalid dimensions");
    return PixelLayout{{width, height}, 4, 1};
}

Result<PixelLayout> read_pam_header(const ByteSource& bytes)
{
    // The whole header must fit in the first 4096 bytes; a longer one ends without ENDHDR.
    const std::vector<std::uint8_t> head = bytes.read_prefix(4096);
    const std::string text(head.begin(), head.end());
    // rfind with position 0 tests only for the "P7" prefix.
    if (text.rfind("P7", 0) != 0 || text.size() < 3 || !std::isspace(static_cast<unsigned char>(text[2])))
        return fail("PAM", "missing P7 signature");
    std::size_t pos = 3;
    std::uint64_t width = 0, height = 0, depth = 0, maxval = 0;
    bool ended = false;
    // A line without a newline stops the walk, so a header cut off there fails for lack of ENDHDR.
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            break;
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // A key ends at the first space, tab or CR, so "ENDHDR\r" still matches.
        std::size_t sp = line.find_first_of(" \t\r");
        std::string key = line.substr(0, sp);
        std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        // Digits accumulate even when whitespace separates them: "1 2" reads as 12. Any other
        // character, no digit at all, or a value above 2^32−1 fails.
        auto number = [&](std::uint64_t& out) {
            out = 0;
            bool any = false;
            for (char c : value) {
                if (c >= '0' && c <= '9') {
                    out = out * 10 + static_cast<std::uint64_t>(c - '0');
                    any = true;
                    if (out > 0xffffffffull)
                        return false;
                } else if (!std::isspace(static_cast<unsigned char>(c)))
                    return false;
            }
            return any;
        };
        // Unknown keys such as TUPLTYPE leave ok true and are skipped.
        bool ok = true;
        if (key == "WIDTH")
            ok = number(width);
        else if (key == "HEIGHT")
            ok = number(height);
        else if (key == "DEPTH")
            ok = number(depth);
        else if (key == "MAXVAL")
            ok = number(maxval);
        else if (key == "ENDHDR") {
            // pos already points past the ENDHDR line, which is where the pixel data begins.
            ended = true;
            break;
        }
        if (!ok)
            return fail("PAM", "invalid " + key + " value");
    }
    if (!ended)
        return fail("PAM", "header without ENDHDR");
    if (width == 0 || height == 0 || depth == 0 || depth > 4 || maxval == 0 || maxval > 65535)
        return fail("PAM", "invalid WIDTH, HEIGHT, DEPTH or MAXVAL");
    PixelLayout layout{{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                       static_cast<std::uint32_t>(depth),
                       maxval > 255 ? 2u : 1u};
    // Once this passes, the product on the next line is at most max_decoded_bytes and cannot
    // overflow.
    TRY(check_decoded_size(layout));
    const std::uint64_t needed = width * height * depth * layout.bytes_per_sample;
    // The first test keeps the unsigned subtraction from wrapping.
    if (bytes.size() < pos || bytes.size() - pos < needed)
        return fail("PAM", "truncated pixel data");
    return layout;
}

Status check_png_stream(const ByteSource& bytes)
{
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::array<std::uint8_t, 8> head{};
    if (!bytes.read_exact(0, head) || std::memcmp(head.data(), signature, 8) != 0)
        return failure("PNG: invalid signature");
    std::uint64_t offset = 8;
    // One 64 KiB buffer is reused for every chunk, so a large chunk is read in pieces rather than
    // held whole.
    std::vector<std::uint8_t> buffer(1 << 16);
    bool first = true;
    for (;;) {
        std::array<std::uint8_t, 8> chunk{};
        if (!bytes.read_exact(offset, chunk))
            return failure("PNG: truncated file, no IEND chunk");
        const std::uint32_t length = be32(chunk.data());
        // Lengths above 2^31−1 are invalid in PNG.
        if (length > 0x7fffffffu)
            return failure("PNG: invalid chunk length");
        const std::string type(reinterpret_cast<const char*>(chunk.data() + 4), 4);
        // The first chunk must be IHDR with its fixed 13-byte body.
        if (first && (type != "IHDR" || length != 13))
            return failure("PNG: IHDR is not the first chunk");
        first = false;
        // The CRC covers the type and the data but not the length, so it is seeded with the four
        // type bytes.
        uLong crc = crc32(0L, chunk.data() + 4, 4);
        std::uint64_t at = offset + 8;
        std::uint64_t left = length;
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!bytes.read_exact(at, std::span(buffer.data(), n)))
                return failure("PNG: truncated file inside chunk " + type);
            crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
            at += n;
            left -= n;
        }
        std::array<std::uint8_t, 4> stored{};
        if (!bytes.read_exact(at, stored))
            return failure("PNG: truncated file inside chunk " + type);
        if (be32(stored.data()) != static_cast<std::uint32_t>(crc))
            return failure("PNG: CRC error in chunk " + type);
        // Skips the 4-byte CRC to reach the next chunk's length.
        offset = at + 4;
        // IEND's own CRC is verified before returning; any bytes after it are ignored.
        if (type == "IEND")
            return {};
    }
}

namespace {

// Buffered forward reader over a ByteSource for the Radiance scanline walk.
class Reader {
public:
    // Reads forward from offset, refilling its buffer with whatever read_at returns.
    Reader(const ByteSource& bytes, std::uint64_t offset) : m_bytes(bytes), m_offset(offset) {}
    // Next byte, or -1 at the end.
    int next()
    {
        // Once read_at returns 0, every later call reads again at the same offset and again
        // returns -1. Callers therefore need to test only the last of several reads.
        if (m_pos == m_len) {
            m_len = m_bytes.read_at(m_offset, m_buffer);
            m_offset += m_len;
            m_pos = 0;
            if (m_len == 0)
                return -1;
        }
        return m_buffer[m_pos++];
    }

private:
    const ByteSource& m_bytes;
    std::uint64_t m_offset;
    // The 64 KiB array lives inside the object, so each local Reader takes that much stack.
    std::array<std::uint8_t, 1 << 16> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
};

}  // namespace

Status check_pnm_stream(const ByteSource& bytes)
{
    Reader in(bytes, 0);
    if (in.next() != 'P')
        return failure("PNM: invalid signature");
    // P1 to P3 are ASCII and P4 to P6 binary; P1 and P4 are bitmaps without a maxval, and P3 and
    // P6 carry three channels.
    const int kind = in.next() - '0';
    if (kind < 1 || kind > 6)
        return failure("PNM: invalid signature");
    const bool bitmap = kind == 1 || kind == 4;
    const std::uint64_t channels = kind == 3 || kind == 6 ? 3 : 1;
    // Header fields: whitespace and comments between them; one whitespace byte after the last.
    std::uint64_t fields[3] = {0, 0, 1};
    int c = in.next();
    // Bitmaps read only width and height, so fields[2] keeps the maxval of 1.
    for (int f = 0; f < (bitmap ? 2 : 3); ++f) {
        for (;;) {
            if (c == '#') {
                // A comment runs to the end of its line; the CR or LF that ends it is then skipped
                // as whitespace.
                while (c >= 0 && c != '\n' && c != '\r')
                    c = in.next();
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                c = in.next();
            } else {
                break;
            }
        }
        // c < 0 means the file ended before a digit.
        if (c < '0' || c > '9')
            return failure(c < 0 ? "PNM: truncated header" : "PNM: invalid header");
        std::uint64_t v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            if (v > 0xffffffffull)
                return failure("PNM: invalid header");
            c = in.next();
        }
        fields[f] = v;
    }
    const std::uint64_t width = fields[0], height = fields[1], maxval = fields[2];
    if (width == 0 || height == 0 || maxval == 0 || maxval > 65535)
        return failure("PNM: invalid header");
    const std::uint32_t sample = maxval > 255 ? 2 : 1;
    // Running the size check here keeps the later products of width, height, channels and sample
    // within 64 bits.
    TRY(check_decoded_size({{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                            static_cast<std::uint32_t>(channels),
                            sample}));
    // c is the byte after the last number; end of file there leaves no room for pixels.
    if (c < 0)
        return failure("PNM: truncated pixel data");
    const std::string truncated = "PNM: truncated pixel data";
    if (kind >= 4) {
        // c is the single whitespace byte after the header.
        const std::uint64_t need = kind == 4 ? (width + 7) / 8 * height : width * height * channels * sample;
        std::uint64_t have = 0;
        // Bytes are counted only up to need; trailing data is not examined.
        while (have < need && in.next() >= 0)
            ++have;
        return have == need ? Status{} : failure(truncated);
    }
    // ASCII: count the values; in P1 every 0 or 1 is a value even without spaces.
    const std::uint64_t need = width * height * channels;
    std::uint64_t have = 0;
    bool in_number = false;
    // A number counts once, at its first digit, so "255 0 12" in P2 is three values; in P1, "0110"
    // is four.
    for (c = in.next(); c >= 0 && have < need; c = in.next()) {
        if (c == '#') {
            while (c >= 0 && c != '\n' && c != '\r')
                c = in.next();
            in_number = false;
            // A comment at the very end stops the count, which is then judged by the final test.
            if (c < 0)
                break;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (bitmap)
                ++have;
            else if (!in_number) {
                in_number = true;
                ++have;
            }
        } else {
            in_number = false;
        }
    }
    return have >= need ? Status{} : failure(truncated);
}

Status check_radiance_stream(const ByteSource& bytes)
{
    // The header and resolution line must fit in the first 64 KiB.
    const std::vector<std::uint8_t> head = bytes.read_prefix(1 << 16);
    const std::string text(head.begin(), head.end());
    if (text.rfind("#?", 0) != 0)
        return failure("Radiance HDR: invalid signature");
    // Header lines end at an empty line; the resolution line follows.
    std::size_t end = text.find("\n\n");
    if (end == std::string::npos)
        return failure("Radiance HDR: truncated header");
    // The slice keeps the final newline, so a FORMAT line ends in "\n" like the 16 characters it
    // is compared with.
    const std::string header = text.substr(0, end + 1);
    // A missing FORMAT line is accepted.
    std::size_t format = header.find("\nFORMAT=");
    if (format != std::string::npos && header.compare(format + 8, 16, "32-bit_rle_rgbe\n") != 0
        && header.compare(format + 8, 16, "32-bit_rle_xyze\n") != 0)
        return failure("Radiance HDR: unsupported FORMAT");
    std::size_t res_start = end + 2;
    std::size_t res_end = text.find('\n', res_start);
    if (res_end == std::string::npos)
        return failure("Radiance HDR: truncated resolution line");
    char a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    unsigned long n1 = 0, n2 = 0;
    const std::string res = text.substr(res_start, res_end - res_start);
    // "-Y 512 +X 768" gives s1 '-', a1 'Y', n1 512, s2 '+', a2 'X', n2 768. The spaces in the
    // pattern skip whitespace before each %c.
    if (std::sscanf(res.c_str(), "%c%c %lu %c%c %lu", &s1, &a1, &n1, &s2, &a2, &n2) != 6 || (s1 != '+' && s1 != '-')
        || (s2 != '+' && s2 != '-') || !((a1 == 'Y' && a2 == 'X') || (a1 == 'X' && a2 == 'Y')) || n1 == 0 || n2 == 0
        || n1 > 0x7fffffffu || n2 > 0x7fffffffu)
        return failure("Radiance HDR: invalid resolution line");
    // n1 is the number of scanlines and n2 the length of each; pixels are checked as three 4-byte
    // bands.
    TRY(check_decoded_size({{static_cast<std::uint32_t>(n2), static_cast<std::uint32_t>(n1)}, 3, 4}));
    const std::uint64_t lines = n1;
    const std::uint64_t length = n2;
    Reader in(bytes, res_end + 1);
    const auto truncated = failure("Radiance HDR: truncated pixel data");
    for (std::uint64_t line = 0; line < lines; ++line) {
        int b0 = in.next();
        if (b0 < 0)
            return truncated;
        // Only b3 is tested, because the Reader keeps returning -1 once it reaches the end.
        int b1 = in.next(), b2 = in.next(), b3 = in.next();
        if (b3 < 0)
            return truncated;
        // A run-length scanline starts 2, 2, then the length in two bytes whose high bit is clear;
        // this form is used only for lengths 8 to 32767.
        if (length >= 8 && length < 0x8000 && b0 == 2 && b1 == 2 && !(b2 & 0x80)) {
            // For example, a length of 768 must be written as b2 = 3 and b3 = 0.
            if ((static_cast<std::uint64_t>(b2) << 8 | static_cast<std::uint64_t>(b3)) != length)
                return failure("Radiance HDR: scanline length mismatch");
            // Each of the four components is coded separately across the whole scanline.
            for (int component = 0; component < 4; ++component) {
                std::uint64_t filled = 0;
                while (filled < length) {
                    int code = in.next();
                    if (code < 0)
                        return truncated;
                    // A code above 128 repeats the following byte (code − 128) times; 130 is a run
                    // of 2 with one data byte.
                    if (code > 128) {
                        const std::uint64_t run = static_cast<std::uint64_t>(code & 127);
                        if (in.next() < 0)
                            return truncated;
                        filled += run;
                    } else {
                        // Codes 1 to 128 are followed by that many literal bytes.
                        if (code == 0)
                            return failure("Radiance HDR: empty run in scanline");
                        for (int k = 0; k < code; ++k)
                            if (in.next() < 0)
                                return truncated;
                        filled += static_cast<std::uint64_t>(code);
                    }
                    if (filled > length)
                        return failure("Radiance HDR: scanline overrun");
                }
            }
        } else {
            // Flat pixels of four bytes, with the old run-length form (1, 1, 1, count).
            std::uint64_t filled = 0;
            int shift = 0;
            bool first_pixel = true;
            int p0 = b0, p1 = b1, p2 = b2, p3 = b3;
            for (;;) {
                // The marker (1, 1, 1, n) repeats the previous pixel. Consecutive markers shift n
                // by eight more bits each: (1,1,1,2) then (1,1,1,1) adds 2 + 256 = 258. A fourth
                // marker in a row pushes the shift past 24 and fails.
                if (p0 == 1 && p1 == 1 && p2 == 1) {
                    if (first_pixel)
                        return failure("Radiance HDR: run without a previous pixel");
                    filled += static_cast<std::uint64_t>(p3) << shift;
                    shift += 8;
                    if (shift > 24)
                        return failure("Radiance HDR: invalid run");
                } else {
                    // An ordinary pixel resets the shift, so the next marker counts from the low
                    // byte again.
                    filled += 1;
                    shift = 0;
                }
                first_pixel = false;
                if (filled > length)
                    return failure("Radiance HDR: scanline overrun");
                if (filled == length)
                    break;
                p0 = in.next();
                p1 = in.next();
                p2 = in.next();
                p3 = in.next();
                if (p3 < 0)
                    return truncated;
            }
        }
    }
    // Every scanline is complete; anything after the last one is not examined.
    return {};
}

}  // namespace vellomar::imaging::detail
