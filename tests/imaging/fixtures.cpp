/*
 * Builds the inputs for the imaging tests: synthetic pictures (pattern, solid), whole-file byte
 * I/O, encodings through the job's own save_image, and hand-assembled DDS, Radiance, PNG and
 * lossless WebP files for formats or sizes the encoder does not produce. Both PNG makers frame
 * chunks through png_chunk, which writes the length and a zlib CRC over type and data. The WebP
 * maker packs bits least-significant first through one accumulator that must be flushed at the
 * end. PeakMemory reads VmHWM from /proc/self/status, so outside Linux it reports zero growth;
 * unblock_fifo frees a job stuck opening a FIFO.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <thread>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace vellomar::imaging::testing {

Image pattern(Size size, std::uint32_t bands, SampleFormat format, std::uint32_t seed)
{
    Image image = Image::blank(size, bands, format);
    // Seeded per call, so the same seed always yields the same picture.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.04, 0.04);
    std::visit(
        [&](auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            // Floats span 0 to 1; integer samples span 0 to the type's maximum, e.g. 255 for 8
            // bits and 65535 for 16.
            const double max = std::is_same_v<T, float> ? 1.0 : static_cast<double>(std::numeric_limits<T>::max());
            for (std::uint32_t y = 0; y < size.height; ++y)
                for (std::uint32_t x = 0; x < size.width; ++x)
                    for (std::uint32_t c = 0; c < bands; ++c) {
                        const double fx = static_cast<double>(x) / std::max<std::uint32_t>(size.width, 1);
                        const double fy = static_cast<double>(y) / std::max<std::uint32_t>(size.height, 1);
                        double t;
                        // Band 3, or band 1 of a grey-alpha picture, is treated as alpha: a
                        // left-to-right ramp from 0.6 to just under 1.0 without noise.
                        if (c == 3 || (bands == 2 && c == 1))
                            t = 0.6 + 0.4 * fx;  // alpha
                        else
                            t = 0.5 + 0.3 * std::sin(6.0 * fx + 2.0 * c) * std::cos(5.0 * fy + c) + noise(rng);
                        t = std::clamp(t, 0.0, 1.0);
                        const double value = t * max;
                        // Interleaved layout; integer types round to nearest, e.g. 0.5 × 255 =
                        // 127.5 becomes 128.
                        v[(std::size_t{y} * size.width + x) * bands + c] =
                            std::is_same_v<T, float> ? static_cast<T>(value) : static_cast<T>(std::lround(value));
                    }
        },
        image.samples);
    return image;
}

Image solid(Size size, std::vector<double> value, SampleFormat format)
{
    // The band count is the length of `value`, and values are cast as given, so an 8-bit red is
    // {255, 0, 0}, not {1, 0, 0}.
    const auto bands = static_cast<std::uint32_t>(value.size());
    Image image = Image::blank(size, bands, format);
    std::visit(
        [&](auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<T>(value[i % bands]);
        },
        image.samples);
    return image;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a missing file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // trunc replaces any earlier content, so paths reused in loops hold only the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void save_or_fail(const Image& image, const std::filesystem::path& path)
{
    auto saved = save_image(image, path);
    // ASSERT only returns from this helper; the calling test goes on unless it checks for a fatal
    // failure.
    ASSERT_TRUE(saved) << path << ": " << saved.error();
}

std::vector<std::uint8_t> encode_bytes(const Image& image, const std::string& ext)
{
    TempDir dir;
    const auto path = dir / ("encoded." + ext);
    auto saved = save_image(image, path);
    // EXPECT rather than ASSERT so the function can still return a value; after a failed save it
    // returns whatever the path holds.
    EXPECT_TRUE(saved) << ext << ": " << (saved ? "" : saved.error());
    // The file is read back before dir goes out of scope.
    return read_file(path);
}

std::vector<std::uint8_t> make_truncated_jpeg()
{
    std::vector<std::uint8_t> bytes = encode_bytes(pattern({300, 200}, 3, SampleFormat::U8), "jpg");
    bytes.resize(bytes.size() / 2);
    return bytes;
}

namespace {

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    // The length field counts the data only, while the CRC below covers type and data from
    // `start`, not the length.
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::vector<std::uint8_t> make_dds_rgba(const Image& image)
{
    const auto& s = std::get<std::vector<std::uint8_t>>(image.samples);
    std::vector<std::uint8_t> out{'D', 'D', 'S', ' '};
    put_le32(out, 124);
    put_le32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);  // caps, height, width, pixel format, pitch
    put_le32(out, image.height);
    put_le32(out, image.width);
    // Pitch is one row of 4-byte pixels, matching the uncompressed pixel data appended below.
    put_le32(out, image.width * 4);  // pitch
    put_le32(out, 0);                // depth
    put_le32(out, 0);                // mipmaps
    for (int i = 0; i < 11; ++i)
        put_le32(out, 0);
    put_le32(out, 32);           // pixel format size
    put_le32(out, 0x40 | 0x1);   // RGB with alpha
    put_le32(out, 0);            // fourcc
    put_le32(out, 32);           // bits
    put_le32(out, 0x00ff0000);   // R
    put_le32(out, 0x0000ff00);   // G
    put_le32(out, 0x000000ff);   // B
    put_le32(out, 0xff000000u);  // A
    put_le32(out, 0x1000);       // caps: texture
    for (int i = 0; i < 4; ++i)
        put_le32(out, 0);
    // Bytes go in as B, G, R, A: with the little-endian masks above, red's mask 0x00ff0000 selects
    // the third byte and alpha's the fourth.
    for (std::size_t p = 0; p < s.size() / 4; ++p) {
        out.push_back(s[p * 4 + 2]);
        out.push_back(s[p * 4 + 1]);
        out.push_back(s[p * 4 + 0]);
        out.push_back(s[p * 4 + 3]);
    }
    return out;
}

std::vector<std::uint8_t> make_radiance_flat(Size size)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(size.height) + " +X "
                               + std::to_string(size.width) + "\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x) {
            // The first byte is at least 64, never the 2 that starts a run-length scanline, so
            // every scanline reads as flat 4-byte pixels.
            out.push_back(static_cast<std::uint8_t>(64 + (x * 3) % 128));
            out.push_back(static_cast<std::uint8_t>(64 + (y * 5) % 128));
            out.push_back(100);
            out.push_back(128);  // exponent: values below 1
        }
    return out;
}

std::vector<std::uint8_t> make_png_header_only(Size size, std::uint8_t bit_depth, std::uint8_t colour_type)
{
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, size.width);
    put_be32(ihdr, size.height);
    // Compression, filter and interlace methods are all 0.
    ihdr.insert(ihdr.end(), {bit_depth, colour_type, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    // The same fixed IDAT for every size, so the file stays tiny however large its header claims
    // the picture is.
    png_chunk(out, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    png_chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> make_png_solid_grey(Size size, std::uint8_t value)
{
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, size.width);
    put_be32(ihdr, size.height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    // Each scanline is one filter byte followed by `width` grey samples.
    std::vector<std::uint8_t> row(std::size_t{size.width} + 1, value);
    row[0] = 0;  // filter type None
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::vector<std::uint8_t> idat;
    std::vector<std::uint8_t> buffer(1 << 16);
    // Deflate may have more output than fits, so it is called again until it leaves room in the
    // buffer; each pass appends what it produced.
    auto pump = [&](int flush) {
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    // The same row is fed `height` times, so only the compressed stream, never the whole picture,
    // is held in memory.
    for (std::uint32_t y = 0; y < size.height; ++y) {
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        pump(Z_NO_FLUSH);
    }
    // Z_FINISH flushes pending output and writes the zlib trailer.
    pump(Z_FINISH);
    deflateEnd(&z);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> make_webp_solid(Size size, Rgba8 colour)
{
    // VP8L bits are packed from the least significant bit of each byte.
    std::vector<std::uint8_t> bits;
    // acc holds pending bits, with the oldest at bit 0 and `count` of them valid. Each put shifts
    // v above them and drains whole bytes; count stays below 8 between calls and n is at most 14,
    // so 64 bits never overflow.
    std::uint64_t acc = 0;
    int count = 0;
    auto put = [&](std::uint32_t v, int n) {
        acc |= std::uint64_t{v} << count;
        for (count += n; count >= 8; count -= 8, acc >>= 8)
            bits.push_back(static_cast<std::uint8_t>(acc));
    };
    // Simple prefix codes of one 8-bit symbol each: green, red, blue, alpha and distance.
    auto single_symbols = [&](std::initializer_list<std::uint8_t> symbols) {
        for (const std::uint8_t symbol : symbols) {
            // A simple prefix code: bit 1 marks it simple, 0 means one symbol, 1 means that symbol
            // takes 8 bits.
            put(1, 1);
            put(0, 1);
            put(1, 1);
            put(symbol, 8);
        }
    };
    put(0x2f, 8);  // signature
    // Sides are stored minus one in 14 bits, so 1 to 16384 fit.
    put(size.width - 1, 14);
    put(size.height - 1, 14);
    // The alpha hint is set only when the colour is not fully opaque.
    put(colour.a != 255 ? 1 : 0, 1);
    put(0, 3);  // version
    // A palette of one colour, as encoders write a picture of one colour: the palette image has
    // no colour cache; its one pixel is the colour.
    put(1, 1);
    put(3, 2);  // colour indexing
    put(0, 8);  // one colour
    // Then the palette image's prefix codes; green, red, blue, alpha and distance each hold one
    // symbol, so its one pixel is the colour and costs no bits.
    put(0, 1);
    single_symbols({colour.g, colour.r, colour.b, colour.a, 0});
    put(0, 1);  // no further transform
    // The picture: no colour cache, no meta prefix codes, every index 0.
    put(0, 1);
    put(0, 1);
    // Codes for the index picture: green, which carries the palette index, is always 0 and alpha
    // 255, so every pixel is palette entry 0 with no bits read.
    single_symbols({0, 0, 0, 255, 0});
    // Flushes a final partial byte left in the accumulator.
    if (count > 0)
        bits.push_back(static_cast<std::uint8_t>(acc));
    // The chunk size counts only real payload bytes; the even-length padding added below is
    // counted in the RIFF size but not here.
    const auto payload = static_cast<std::uint32_t>(bits.size());
    if (bits.size() % 2)
        bits.push_back(0);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    // RIFF size covers "WEBP" (4), the VP8L chunk header (8) and the padded payload.
    put_le32(out, static_cast<std::uint32_t>(4 + 8 + bits.size()));
    out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    put_le32(out, payload);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

namespace {

// A field of /proc/self/status in bytes (the kernel gives kB).
std::int64_t status_bytes(const std::string& field)
{
    // Returns 0 when the file or field is missing, so growth then reads as 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    return 0;
}

}  // namespace

PeakMemory::PeakMemory()
{
    // Writing 5 resets the high-water mark to the current resident set where the kernel allows it;
    // if it fails, m_base is the earlier peak and smaller growth goes unseen.
    std::ofstream("/proc/self/clear_refs") << "5";
    m_base = status_bytes("VmHWM");
}

std::int64_t PeakMemory::growth() const { return status_bytes("VmHWM") - m_base; }

void unblock_fifo(const std::filesystem::path& fifo)
{
    // Whichever end the job waits for; a job that then writes into a pipe nobody reads gets EPIPE
    // instead of the signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A non-blocking write-only open succeeds only if someone is reading, and a read-only one
    // always succeeds. A job blocked opening for reading is released by the writer; one blocked
    // opening for writing sees the writer fail and is released by the reader.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Keeps both ends open long enough for the job to finish its own open before they are closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Skips an end whose open failed (-1).
    for (int fd : {writer, reader})
        if (fd >= 0)
            ::close(fd);
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    // The size check comes first so memcmp never reads past the end; an empty prefix matches any
    // span.
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool contains(std::span<const std::uint8_t> bytes, std::string_view needle)
{
    // An empty needle matches any non-empty span but not an empty one, since search then returns
    // end.
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

}  // namespace vellomar::imaging::testing
