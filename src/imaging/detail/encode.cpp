#include "imaging/detail/encode.h"

#include "imaging/detail/codecs.h"
#include "imaging/detail/formats.h"
#include "imaging/detail/vips_support.h"

#include "base/file_system.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::imaging::detail {

namespace {

// Closes the descriptor on every path out of save_picture.
class OutputFile {
public:
    explicit OutputFile(base::UniqueFd fd) : m_fd(std::move(fd)) {}
    int fd() const { return m_fd.get(); }
    Status write_all(std::span<const std::uint8_t> bytes)
    {
        if (auto written = base::write_all(m_fd.get(), std::as_bytes(bytes)); !written)
            return failure(std::string("write error: ") + std::strerror(written.error()));
        return {};
    }
    Status close()
    {
        if (auto closed = m_fd.close(); !closed)
            return failure(std::string("write error: ") + std::strerror(closed.error()));
        return {};
    }

private:
    base::UniqueFd m_fd;
};

// A buffer that a libvips saver allocated.
class SavedBuffer {
public:
    SavedBuffer(void* data, std::size_t size) : m_data(static_cast<std::uint8_t*>(data), g_free), m_size(size) {}
    std::span<const std::uint8_t> bytes() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<std::uint8_t, void (*)(gpointer)> m_data;
    std::size_t m_size;
};

// Runs a libvips saver that writes to a target: ours writes to a duplicate of the descriptor and
// closes only that one.
template <class Save>
Status save_to_target(const Image& image, OutputFile& file, Save save)
{
    const ImageRef wrapped = TRY(wrap_image(image));
    const auto target = base::GRef<VipsTarget>::adopt(vips_target_new_to_descriptor(file.fd()));
    if (!target)
        return failure(take_vips_error("unable to open the output"));
    if (save(wrapped.get(), target.get()) != 0)
        return failure(take_vips_error("the encoder failed"));
    return {};
}

// Runs a libvips saver that answers a buffer (GIF's, and ImageMagick's, which writes no targets).
template <class Save>
Result<SavedBuffer> save_to_buffer(const Image& image, Save save)
{
    const ImageRef wrapped = TRY(wrap_image(image));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (save(wrapped.get(), &buffer, &length) != 0)
        return failure(take_vips_error("the encoder failed"));
    return SavedBuffer(buffer, length);
}

Status save_with_magick(const Image& image, OutputFile& file, const char* format)
{
    const SavedBuffer saved = TRY(save_to_buffer(image, [format](VipsImage* in, void** buffer, std::size_t* length) {
        return vips_magicksave_buffer(in, buffer, length, "format", format, "strip", TRUE, nullptr);
    }));
    return file.write_all(saved.bytes());
}

// The savers, one for each row of the table below.

Status save_jpeg(const Image& image, OutputFile& file)
{
    return save_to_target(image, file, [](VipsImage* in, VipsTarget* out) {
        return vips_jpegsave_target(in, out, "Q", 75, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF, "interlace", FALSE,
                                    "optimize_coding", FALSE, "quant_table", 0, "strip", TRUE, nullptr);
    });
}

Status save_png(const Image& image, OutputFile& file)
{
    return save_to_target(image, file, [](VipsImage* in, VipsTarget* out) {
        return vips_pngsave_target(in, out, "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, "interlace", FALSE,
                                   "strip", TRUE, nullptr);
    });
}

// One frame, the quantiser at its slowest and best (libimagequant speed 1 is libvips effort 10).
// libvips always writes the NETSCAPE2.0 repetition block; a still picture takes none, so it is
// cut out of the encoder's output.
Status save_gif(const Image& image, OutputFile& file)
{
    const SavedBuffer saved = TRY(save_to_buffer(image, [](VipsImage* in, void** buffer, std::size_t* length) {
        return vips_gifsave_buffer(in, buffer, length, "effort", 10, "strip", TRUE, nullptr);
    }));
    const std::span<const std::uint8_t> bytes = saved.bytes();
    static constexpr std::uint8_t block[] = {0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S',  'C',
                                             'A',  'P',  'E',  '2', '.', '0', 0x03, 0x01};
    // Header (6), screen descriptor (7), then the global colour table when its flag is set.
    std::size_t at = 13;
    if (bytes.size() > 10 && (bytes[10] & 0x80))
        at += 3u * (2u << (bytes[10] & 7));
    if (bytes.size() >= at + sizeof(block) + 3 && std::memcmp(bytes.data() + at, block, sizeof(block)) == 0
        && bytes[at + sizeof(block) + 2] == 0) {
        TRY(file.write_all(bytes.first(at)));
        return file.write_all(bytes.subspan(at + sizeof(block) + 3));
    }
    return file.write_all(bytes);
}

Status save_webp(const Image& image, OutputFile& file)
{
    return save_to_target(image, file, [](VipsImage* in, VipsTarget* out) {
        return vips_webpsave_target(in, out, "lossless", TRUE, "strip", TRUE, nullptr);
    });
}

Status save_tiff(const Image& image, OutputFile& file)
{
    return save_to_target(image, file, [](VipsImage* in, VipsTarget* out) {
        return vips_tiffsave_target(in, out, "strip", TRUE, nullptr);
    });
}

Status save_bmp(const Image& image, OutputFile& file) { return save_with_magick(image, file, "BMP"); }

Status save_tga(const Image& image, OutputFile& file) { return file.write_all(write_tga_rle(image)); }

template <VipsForeignPpmFormat kind>
Status save_pnm(const Image& image, OutputFile& file)
{
    return save_to_target(image, file, [](VipsImage* in, VipsTarget* out) {
        return vips_ppmsave_target(in, out, "format", kind, "ascii", FALSE, "strip", TRUE, nullptr);
    });
}

Status save_pam(const Image& image, OutputFile& file) { return save_with_magick(image, file, "PAM"); }

Status save_farbfeld(const Image& image, OutputFile& file) { return file.write_all(write_farbfeld(image)); }

// libvips hands ImageMagick float samples on a 0..255 scale; 16-bit samples keep the picture's
// 0..1 range exactly through ImageMagick's 16-bit quantum into the half floats of the file.
Status save_exr(const Image& image, OutputFile& file) { return save_with_magick(image, file, "EXR"); }

Status save_qoi(const Image& image, OutputFile& file) { return file.write_all(TRY(write_qoi(image))); }

Status save_ico(const Image& image, OutputFile& file)
{
    if (image.width > 256 || image.height > 256)
        return failure("ICO: an icon is at most 256 x 256 pixels, this picture is " + std::to_string(image.width)
                       + " x " + std::to_string(image.height));
    return save_with_magick(image, file, "ICO");
}

// The sample formats an encoder takes; a picture in another is converted to the nearest.
enum class Depth {
    U8,      // 8 bits only
    UpTo16,  // 8 or 16 bits: floats become 16 bits
    Any,     // any of the three
    U16,     // 16 bits only
};

SampleFormat format_for(Depth depth, SampleFormat format)
{
    switch (depth) {
    case Depth::U8: return SampleFormat::U8;
    case Depth::UpTo16: return format == SampleFormat::F32 ? SampleFormat::U16 : format;
    case Depth::Any: return format;
    case Depth::U16: return SampleFormat::U16;
    }
    return format;
}

// The bands an encoder takes for a picture of 1 (grey), 2 (grey and alpha), 3 (RGB) and 4 (RGBA)
// bands.
using BandRule = std::array<std::uint32_t, 4>;
constexpr BandRule as_they_are{1, 2, 3, 4};
constexpr BandRule without_alpha{1, 1, 3, 3};
constexpr BandRule grey{1, 1, 1, 1};
constexpr BandRule rgb{3, 3, 3, 3};
constexpr BandRule rgba{4, 4, 4, 4};
constexpr BandRule no_grey_alpha{1, 4, 3, 4};  // TGA: grey, RGB or RGBA
constexpr BandRule colour{3, 4, 3, 4};         // QOI: RGB or RGBA

std::uint32_t bands_for(const BandRule& rule, std::uint32_t bands)
{
    return bands >= 1 && bands <= 4 ? rule[bands - 1] : bands;
}

// One row per encoder: the extensions that name it, the picture it takes (the depth first, then
// the bands) and the saver. Formats that only decode (Radiance HDR, DDS, AVIF) have no row.
struct Encoder {
    std::array<std::string_view, 2> extensions;
    Depth depth;
    BandRule bands;
    Status (*save)(const Image& image, OutputFile& file);
};

constexpr Encoder encoders[] = {
    {{"jpg", "jpeg"}, Depth::U8, without_alpha, save_jpeg},
    {{"png"}, Depth::UpTo16, as_they_are, save_png},
    {{"gif"}, Depth::U8, as_they_are, save_gif},
    {{"webp"}, Depth::U8, as_they_are, save_webp},
    {{"tif", "tiff"}, Depth::Any, as_they_are, save_tiff},
    {{"bmp"}, Depth::U8, as_they_are, save_bmp},
    {{"tga"}, Depth::U8, no_grey_alpha, save_tga},
    {{"pbm"}, Depth::U8, grey, save_pnm<VIPS_FOREIGN_PPM_FORMAT_PBM>},
    {{"pgm"}, Depth::UpTo16, grey, save_pnm<VIPS_FOREIGN_PPM_FORMAT_PGM>},
    {{"ppm"}, Depth::UpTo16, rgb, save_pnm<VIPS_FOREIGN_PPM_FORMAT_PPM>},
    {{"pam"}, Depth::UpTo16, as_they_are, save_pam},
    {{"ff", "farbfeld"}, Depth::U16, rgba, save_farbfeld},
    {{"exr"}, Depth::UpTo16, as_they_are, save_exr},
    {{"qoi"}, Depth::U8, colour, save_qoi},
    {{"ico"}, Depth::U8, as_they_are, save_ico},
};

const Encoder* encoder_for(std::string_view ext)
{
    for (const Encoder& encoder : encoders)
        for (std::string_view name : encoder.extensions)
            if (!name.empty() && name == ext)
                return &encoder;
    return nullptr;
}

Status no_encoder(const std::string& ext)
{
    if (ext.empty())
        return failure("no encoder: the file name has no extension");
    if (const auto format = format_from_extension(ext))
        return failure(std::string(format_name(*format)) + ": no encoder for this format");
    return failure("no encoder for the extension \"" + ext + "\"");
}

Status encode(const Image& image, const std::string& ext, OutputFile& file)
{
    const Encoder* encoder = encoder_for(ext);
    if (!encoder)
        return no_encoder(ext);
    // Copied only where the encoder wants another depth or other bands.
    const Image* picture = &image;
    Image converted;
    if (const SampleFormat format = format_for(encoder->depth, image.format()); format != image.format()) {
        converted = convert_format(image, format);
        picture = &converted;
    }
    if (const std::uint32_t bands = bands_for(encoder->bands, picture->bands); bands != picture->bands) {
        converted = convert_bands(*picture, bands);
        picture = &converted;
    }
    return encoder->save(*picture, file);
}

}  // namespace

Status save_picture(const Image& image, const std::filesystem::path& path)
{
    TRY(ensure_vips());
    // A FIFO in the thumbnail's place would block the open until a reader comes, and a device
    // would take the bytes; neither is a thumbnail file. Opening a FIFO without a reader fails
    // (ENXIO), so the name tells what it was.
    auto opened = base::open_regular(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!opened) {
        const base::FileRefusal& refusal = opened.error();
        struct stat st {};
        const bool not_regular = refusal.error == 0
                                 || (refusal.step == base::FileRefusal::Step::Open && refusal.error == ENXIO
                                     && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
        if (not_regular)
            return failure("unable to create \"" + path.string() + "\": not a regular file");
        return failure("unable to create \"" + path.string() + "\": " + std::strerror(refusal.error));
    }
    OutputFile file(std::move(opened->fd));
    TRY(encode(image, lower_extension(path), file));
    return file.close();
}

}  // namespace vellomar::imaging::detail
