#include "imaging/detail/encode.h"

#include "imaging/detail/codecs.h"
#include "imaging/detail/formats.h"
#include "imaging/detail/vips_support.h"

#include <cerrno>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::imaging::detail {

namespace {

// Closes the descriptor on every path out of save_picture.
class OutputFile {
public:
    explicit OutputFile(int fd) : m_fd(fd) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { if (m_fd >= 0) ::close(m_fd); }
    int fd() const { return m_fd; }
    Status write_all(std::span<const std::uint8_t> bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failure(std::string("write error: ") + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
        return {};
    }
    Status close()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return failure(std::string("write error: ") + std::strerror(errno));
        return {};
    }

private:
    int m_fd;
};

// The picture in the sample format an encoder takes: `wide` allows U16, `floats` allows F32.
Image with_depth(const Image& image, bool wide, bool floats)
{
    switch (image.format()) {
    case SampleFormat::U8: return image;
    case SampleFormat::U16: return wide ? image : convert_format(image, SampleFormat::U8);
    case SampleFormat::F32:
        if (floats)
            return image;
        return convert_format(image, wide ? SampleFormat::U16 : SampleFormat::U8);
    }
    return image;
}

Image without_alpha(const Image& image)
{
    if (image.bands == 2)
        return convert_bands(image, 1);
    if (image.bands == 4)
        return convert_bands(image, 3);
    return image;
}

Status vips_save(const Image& image, OutputFile& file, const std::function<int(VipsImage*, VipsTarget*)>& save)
{
    const ImageRef wrapped = TRY(wrap_image(image));
    // The target writes to a duplicate of our descriptor and closes only that one.
    const auto target = base::GRef<VipsTarget>::adopt(vips_target_new_to_descriptor(file.fd()));
    if (!target)
        return failure(take_vips_error("unable to open the output"));
    if (save(wrapped.get(), target.get()) != 0)
        return failure(take_vips_error("the encoder failed"));
    return {};
}

Status magick_save(const Image& image, OutputFile& file, const char* format)
{
    const ImageRef wrapped = TRY(wrap_image(image));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_magicksave_buffer(wrapped.get(), &buffer, &length, "format", format, "strip", TRUE, nullptr) != 0)
        return failure(take_vips_error("the encoder failed"));
    auto problem = file.write_all({static_cast<const std::uint8_t*>(buffer), length});
    g_free(buffer);
    return problem;
}

// One frame, the quantiser at its slowest and best (libimagequant speed 1 is libvips effort 10).
// libvips always writes the NETSCAPE2.0 repetition block; a still picture takes none, so it is
// cut out of the encoder's output.
Status gif_save(const Image& image, OutputFile& file)
{
    const ImageRef wrapped = TRY(wrap_image(image));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_gifsave_buffer(wrapped.get(), &buffer, &length, "effort", 10, "strip", TRUE, nullptr) != 0)
        return failure(take_vips_error("the encoder failed"));
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    static constexpr std::uint8_t block[] = {0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
    // Header (6), screen descriptor (7), then the global colour table when its flag is set.
    std::size_t at = 13;
    if (bytes.size() > 10 && (bytes[10] & 0x80))
        at += 3u * (2u << (bytes[10] & 7));
    if (bytes.size() >= at + sizeof(block) + 3 && std::memcmp(bytes.data() + at, block, sizeof(block)) == 0
        && bytes[at + sizeof(block) + 2] == 0)
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + sizeof(block) + 3));
    return file.write_all(bytes);
}

Status encode(const Image& image, const std::string& ext, OutputFile& file)
{
    if (ext == "jpg" || ext == "jpeg") {
        return vips_save(without_alpha(with_depth(image, false, false)), file, [](VipsImage* in, VipsTarget* t) {
            return vips_jpegsave_target(in, t, "Q", 75, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF, "interlace",
                                        FALSE, "optimize_coding", FALSE, "quant_table", 0, "strip", TRUE, nullptr);
        });
    }
    if (ext == "png") {
        return vips_save(with_depth(image, true, false), file, [](VipsImage* in, VipsTarget* t) {
            return vips_pngsave_target(in, t, "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, "interlace",
                                       FALSE, "strip", TRUE, nullptr);
        });
    }
    if (ext == "gif")
        return gif_save(with_depth(image, false, false), file);
    if (ext == "webp") {
        return vips_save(with_depth(image, false, false), file, [](VipsImage* in, VipsTarget* t) {
            return vips_webpsave_target(in, t, "lossless", TRUE, "strip", TRUE, nullptr);
        });
    }
    if (ext == "tif" || ext == "tiff") {
        return vips_save(image, file, [](VipsImage* in, VipsTarget* t) {
            return vips_tiffsave_target(in, t, "strip", TRUE, nullptr);
        });
    }
    if (ext == "bmp")
        return magick_save(with_depth(image, false, false), file, "BMP");
    if (ext == "tga") {
        Image rgb = with_depth(image, false, false);
        if (rgb.bands == 2)
            rgb = convert_bands(rgb, 4);
        return file.write_all(write_tga_rle(rgb));
    }
    if (ext == "pbm" || ext == "pgm" || ext == "ppm") {
        const bool bitmap = ext == "pbm";
        Image out = with_depth(image, !bitmap, false);
        out = convert_bands(out, ext == "ppm" ? 3 : 1);
        const VipsForeignPpmFormat kind = bitmap ? VIPS_FOREIGN_PPM_FORMAT_PBM
                                          : ext == "pgm" ? VIPS_FOREIGN_PPM_FORMAT_PGM
                                                         : VIPS_FOREIGN_PPM_FORMAT_PPM;
        return vips_save(out, file, [kind](VipsImage* in, VipsTarget* t) {
            return vips_ppmsave_target(in, t, "format", kind, "ascii", FALSE, "strip", TRUE, nullptr);
        });
    }
    if (ext == "pam")
        return magick_save(with_depth(image, true, false), file, "PAM");
    if (ext == "ff" || ext == "farbfeld") {
        Image out = convert_bands(convert_format(image, SampleFormat::U16), 4);
        return file.write_all(write_farbfeld(out));
    }
    // libvips hands ImageMagick float samples on a 0..255 scale; 16-bit samples keep the picture's
    // 0..1 range exactly through ImageMagick's 16-bit quantum into the half floats of the file.
    if (ext == "exr")
        return magick_save(with_depth(image, true, false), file, "EXR");
    if (ext == "qoi") {
        Image out = with_depth(image, false, false);
        if (out.bands < 3)
            out = convert_bands(out, out.bands == 1 ? 3 : 4);
        return file.write_all(TRY(write_qoi(out)));
    }
    if (ext == "ico") {
        if (image.width > 256 || image.height > 256)
            return failure("ICO: an icon is at most 256 x 256 pixels, this picture is " + std::to_string(image.width)
                           + " x " + std::to_string(image.height));
        return magick_save(with_depth(image, false, false), file, "ICO");
    }
    if (ext == "hdr")
        return failure("Radiance HDR: no encoder for this format");
    if (ext == "dds")
        return failure("DDS: no encoder for this format");
    if (ext == "avif")
        return failure("AVIF: no encoder for this format");
    return failure(ext.empty() ? std::string("no encoder: the file name has no extension")
                               : "no encoder for the extension \"" + ext + "\"");
}

} // namespace

Status save_picture(const Image& image, const std::filesystem::path& path)
{
    TRY(ensure_vips());
    // A FIFO in the thumbnail's place would block the open until a reader comes, and a device
    // would take the bytes; neither is a thumbnail file. Opening a FIFO without a reader fails
    // (ENXIO), so the name tells what it was.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0) {
        const int e = errno;
        if (e == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return failure("unable to create \"" + path.string() + "\": not a regular file");
        return failure("unable to create \"" + path.string() + "\": " + std::strerror(e));
    }
    OutputFile file(fd);
    if (::fstat(fd, &st) != 0)
        return failure("unable to create \"" + path.string() + "\": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return failure("unable to create \"" + path.string() + "\": not a regular file");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    TRY(encode(image, lower_extension(path), file));
    return file.close();
}

} // namespace vellomar::imaging::detail
