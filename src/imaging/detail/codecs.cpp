#include "imaging/detail/codecs.h"

#include "imaging/detail/headers.h"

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

} // namespace

Result<Image> read_farbfeld(const ByteSource& bytes)
{
    std::array<std::uint8_t, 16> head{};
    if (!bytes.read_exact(0, head))
        return Failure{"farbfeld: file too short for a header"};
    if (std::memcmp(head.data(), "farbfeld", 8) != 0)
        return Failure{"farbfeld: missing farbfeld signature"};
    const Size size{be32(head.data() + 8), be32(head.data() + 12)};
    if (size.width == 0 || size.height == 0)
        return Failure{"farbfeld: invalid dimensions"};
    if (auto problem = check_decoded_size({size, 4, 2}))
        return Failure{*problem};
    const std::uint64_t data = std::uint64_t{size.width} * size.height * 8;
    if (bytes.size() - 16 < data)
        return Failure{"farbfeld: truncated pixel data"};
    Image image = Image::blank(size, 4, SampleFormat::U16);
    auto& samples = std::get<std::vector<std::uint16_t>>(image.samples);
    std::vector<std::uint8_t> chunk(1 << 16);
    std::uint64_t done = 0;
    while (done < data) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), data - done));
        if (!bytes.read_exact(16 + done, std::span(chunk.data(), n)))
            return Failure{"farbfeld: read error"};
        for (std::size_t i = 0; i + 1 < n; i += 2)
            samples[(done + i) / 2] = static_cast<std::uint16_t>((chunk[i] << 8) | chunk[i + 1]);
        done += n;
    }
    return image;
}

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

Result<Image> read_qoi(const ByteSource& bytes)
{
    constexpr std::size_t header_size = 14;
    constexpr std::array<std::uint8_t, 8> padding{0, 0, 0, 0, 0, 0, 0, 1};
    std::array<std::uint8_t, header_size> head{};
    if (!bytes.read_exact(0, head))
        return Failure{"QOI: file too short for a header"};
    if (std::memcmp(head.data(), "qoif", 4) != 0)
        return Failure{"QOI: missing qoif signature"};
    const Size size{be32(head.data() + 4), be32(head.data() + 8)};
    const std::uint32_t channels = head[12];
    if (size.width == 0 || size.height == 0 || (channels != 3 && channels != 4) || head[13] > 1)
        return Failure{"QOI: invalid header"};
    if (auto problem = check_decoded_size({size, channels, 1}))
        return Failure{*problem};
    if (bytes.size() < header_size + padding.size())
        return Failure{"QOI: truncated data"};
    // A chunk of one byte encodes at most 62 pixels: refuse before allocating when the data is far
    // too short for the announced size.
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    const std::uint64_t data_len = bytes.size() - header_size - padding.size();
    if (pixels / 62 > data_len)
        return Failure{"QOI: truncated data"};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes.size() - header_size));
    if (!bytes.read_exact(header_size, data))
        return Failure{"QOI: read error"};

    Image image = Image::blank(size, channels, SampleFormat::U8);
    auto& out = std::get<std::vector<std::uint8_t>>(image.samples);
    std::array<std::array<std::uint8_t, 4>, 64> index{};
    std::array<std::uint8_t, 4> px{0, 0, 0, 255};
    std::size_t p = 0;
    const std::size_t end = data.size() - padding.size();
    std::uint64_t run = 0;
    for (std::uint64_t i = 0; i < pixels; ++i) {
        if (run > 0) {
            --run;
        } else {
            if (p >= end)
                return Failure{"QOI: truncated data"};
            const std::uint8_t b1 = data[p++];
            auto need = [&](std::size_t n) { return end - p >= n; };
            if (b1 == 0xfe) {
                if (!need(3))
                    return Failure{"QOI: truncated data"};
                px[0] = data[p++];
                px[1] = data[p++];
                px[2] = data[p++];
            } else if (b1 == 0xff) {
                if (!need(4))
                    return Failure{"QOI: truncated data"};
                px[0] = data[p++];
                px[1] = data[p++];
                px[2] = data[p++];
                px[3] = data[p++];
            } else if ((b1 & 0xc0) == 0x00) {
                px = index[b1];
            } else if ((b1 & 0xc0) == 0x40) {
                px[0] = static_cast<std::uint8_t>(px[0] + ((b1 >> 4) & 3) - 2);
                px[1] = static_cast<std::uint8_t>(px[1] + ((b1 >> 2) & 3) - 2);
                px[2] = static_cast<std::uint8_t>(px[2] + (b1 & 3) - 2);
            } else if ((b1 & 0xc0) == 0x80) {
                if (!need(1))
                    return Failure{"QOI: truncated data"};
                const std::uint8_t b2 = data[p++];
                const int vg = (b1 & 0x3f) - 32;
                px[0] = static_cast<std::uint8_t>(px[0] + vg - 8 + ((b2 >> 4) & 0x0f));
                px[1] = static_cast<std::uint8_t>(px[1] + vg);
                px[2] = static_cast<std::uint8_t>(px[2] + vg - 8 + (b2 & 0x0f));
            } else {
                run = b1 & 0x3f;
            }
            index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64] = px;
        }
        std::memcpy(out.data() + i * channels, px.data(), channels);
    }
    if (run > 0)
        return Failure{"QOI: run beyond the last pixel"};
    if (std::memcmp(data.data() + p, padding.data(), padding.size()) != 0 || p != end)
        return Failure{"QOI: missing end marker"};
    return image;
}

Result<std::vector<std::uint8_t>> write_qoi(const Image& image)
{
    const auto& samples = std::get<std::vector<std::uint8_t>>(image.samples);
    qoi_desc desc{image.width, image.height, static_cast<unsigned char>(image.bands), QOI_SRGB};
    int length = 0;
    void* encoded = qoi_encode(samples.data(), &desc, &length);
    if (!encoded)
        return Failure{"QOI: the encoder refused the picture"};
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(encoded), static_cast<std::uint8_t*>(encoded) + length);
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
    const std::uint8_t header[18] = {0, 0, static_cast<std::uint8_t>(grey ? 11 : 10), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<std::uint8_t>(image.width), static_cast<std::uint8_t>(image.width >> 8),
                                     static_cast<std::uint8_t>(image.height), static_cast<std::uint8_t>(image.height >> 8),
                                     static_cast<std::uint8_t>(bands * 8),
                                     static_cast<std::uint8_t>(0x20 | (bands == 4 ? 8 : 0))};
    out.insert(out.end(), header, header + 18);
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
    auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(s.data() + a * bands, s.data() + b * bands, bands) == 0; };
    std::uint8_t px[4];
    // Packets never cross a row, as TGA readers expect.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::size_t row = std::size_t{y} * image.width;
        std::uint32_t x = 0;
        while (x < image.width) {
            std::uint32_t run = 1;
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
            while (x + raw < image.width && raw < 128 && !(x + raw + 1 < image.width && same(row + x + raw, row + x + raw + 1)))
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
    const std::uint8_t footer[26] = {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-',
                                     'X', 'F', 'I', 'L', 'E', '.', 0};
    out.insert(out.end(), footer, footer + 26);
    return out;
}

} // namespace vellomar::imaging::detail
