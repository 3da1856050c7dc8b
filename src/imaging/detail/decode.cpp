#include "imaging/detail/decode.h"

#include "imaging/detail/byte_source.h"
#include "imaging/detail/codecs.h"
#include "imaging/detail/headers.h"

#include <array>
#include <functional>

namespace vellomar::imaging::detail {

SampleFormat OpenedPicture::sample_format() const
{
    switch (image->BandFmt) {
    case VIPS_FORMAT_USHORT: return SampleFormat::U16;
    case VIPS_FORMAT_FLOAT: return SampleFormat::F32;
    default: return SampleFormat::U8;
    }
}

namespace {

struct Loaded {
    ImageRef image;
    std::shared_ptr<LoadWatch> watch;
};

// Runs a libvips loader by name with the arguments that `set` gives it, watching for read errors.
Result<Loaded> run_loader(const char* name, const std::function<int(VipsObject*)>& set)
{
    VipsOperation* op = vips_operation_new(name);
    if (!op)
        return Failure{take_vips_error(std::string("no libvips loader ") + name)};
    Ref<VipsOperation> owned(op);
    if (set(VIPS_OBJECT(op)) != 0)
        return Failure{take_vips_error("unable to set the loader's arguments")};
    auto watch = std::make_shared<LoadWatch>(op);
    VipsOperation* built = op;
    g_object_ref(built);
    if (vips_cache_operation_buildp(&built) != 0) {
        vips_object_unref_outputs(VIPS_OBJECT(built));
        g_object_unref(built);
        return Failure{take_vips_error("unable to read the image header")};
    }
    VipsImage* out = nullptr;
    g_object_get(built, "out", &out, nullptr);
    vips_object_unref_outputs(VIPS_OBJECT(built));
    g_object_unref(built);
    if (!out)
        return Failure{take_vips_error("the loader gave no image")};
    return Loaded{ImageRef(out), std::move(watch)};
}

Result<Loaded> load_file(const char* loader, const std::string& filename, int extra_shrink = 0)
{
    return run_loader(loader, [&](VipsObject* op) {
        int r = vips_object_set(op, "filename", filename.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                VIPS_FAIL_ON_TRUNCATED, nullptr);
        if (r == 0 && extra_shrink > 1)
            r = vips_object_set(op, "shrink", extra_shrink, nullptr);
        return r;
    });
}

Result<Loaded> load_buffer(const char* loader, std::span<const std::uint8_t> bytes)
{
    return run_loader(loader, [&](VipsObject* op) {
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        int r = vips_object_set(op, "buffer", blob, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                VIPS_FAIL_ON_TRUNCATED, nullptr);
        vips_area_unref(VIPS_AREA(blob));
        return r;
    });
}

Result<Loaded> load_source(const char* loader, std::span<const std::uint8_t> bytes)
{
    return run_loader(loader, [&](VipsObject* op) {
        VipsSource* source = vips_source_new_from_memory(bytes.data(), bytes.size());
        if (!source)
            return -1;
        int r = vips_object_set(op, "source", source, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                VIPS_FAIL_ON_TRUNCATED, nullptr);
        g_object_unref(source);
        return r;
    });
}

// Brings any decoded image to 1 to 4 bands of U8, U16 or F32, grey or RGB, uncoded.
Result<ImageRef> normalise(ImageRef in)
{
    ImageRef current = std::move(in);
    auto step = [&](auto&& op) -> Problem {
        ImageRef next;
        if (op(current.get(), next.out()) != 0)
            return take_vips_error("unable to convert the decoded picture");
        current = next;
        return std::nullopt;
    };
    Problem problem;
    if (current->Coding == VIPS_CODING_RAD)
        problem = step([](VipsImage* a, VipsImage** b) { return vips_rad2float(a, b, nullptr); });
    else if (current->Coding == VIPS_CODING_LABQ)
        problem = step([](VipsImage* a, VipsImage** b) { return vips_LabQ2sRGB(a, b, nullptr); });
    else if (current->Coding != VIPS_CODING_NONE)
        return Failure{"unsupported pixel coding"};
    if (problem)
        return Failure{*problem};

    switch (current->BandFmt) {
    case VIPS_FORMAT_COMPLEX:
    case VIPS_FORMAT_DPCOMPLEX: return Failure{"unsupported complex pixels"};
    default: break;
    }

    const VipsInterpretation type = current->Type;
    const bool colour_model = type == VIPS_INTERPRETATION_CMYK || type == VIPS_INTERPRETATION_LAB
                              || type == VIPS_INTERPRETATION_LABS || type == VIPS_INTERPRETATION_LCH
                              || type == VIPS_INTERPRETATION_CMC || type == VIPS_INTERPRETATION_XYZ
                              || type == VIPS_INTERPRETATION_YXY || type == VIPS_INTERPRETATION_HSV;
    if (colour_model) {
        const bool wide = current->BandFmt == VIPS_FORMAT_USHORT;
        const VipsInterpretation to = wide ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
        problem = step([to](VipsImage* a, VipsImage** b) { return vips_colourspace(a, b, to, nullptr); });
        if (problem)
            return Failure{*problem};
    }
    if (current->Bands > 4) {
        problem = step([](VipsImage* a, VipsImage** b) { return vips_extract_band(a, b, 0, "n", 4, nullptr); });
        if (problem)
            return Failure{*problem};
    }
    VipsBandFormat target = current->BandFmt;
    switch (current->BandFmt) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_FLOAT: break;
    case VIPS_FORMAT_CHAR: target = VIPS_FORMAT_UCHAR; break;
    case VIPS_FORMAT_DOUBLE: target = VIPS_FORMAT_FLOAT; break;
    default: target = VIPS_FORMAT_USHORT; break;
    }
    if (target != current->BandFmt) {
        problem = step([target](VipsImage* a, VipsImage** b) { return vips_cast(a, b, target, nullptr); });
        if (problem)
            return Failure{*problem};
    }
    return current;
}

Result<OpenedPicture> finish(Format format, Result<Loaded> loaded)
{
    if (!loaded)
        return loaded.failure();
    auto image = normalise(std::move(loaded->image));
    if (!image)
        return image.failure();
    OpenedPicture picture{format, std::move(*image), std::move(loaded->watch), nullptr};
    const PixelLayout layout{picture.size(), static_cast<std::uint32_t>(picture.image->Bands),
                             static_cast<std::uint32_t>(vips_format_sizeof(picture.image->BandFmt))};
    if (auto problem = check_decoded_size(layout))
        return Failure{*problem};
    return picture;
}

Result<OpenedPicture> finish_own(Format format, Result<Image> decoded)
{
    if (!decoded)
        return decoded.failure();
    auto backing = std::make_shared<const Image>(std::move(*decoded));
    auto wrapped = wrap_image(*backing);
    if (!wrapped)
        return wrapped.failure();
    return OpenedPicture{format, std::move(*wrapped), nullptr, std::move(backing)};
}

std::string magick_name(Format format)
{
    switch (format) {
    case Format::Bmp: return "BMP";
    case Format::Ico: return "ICO";
    case Format::Tga: return "TGA";
    case Format::Dds: return "DDS";
    case Format::OpenExr: return "EXR";
    default: return "PAM";
    }
}

Result<PixelLayout> magick_header(Format format, const ByteSource& bytes)
{
    switch (format) {
    case Format::Bmp: return read_bmp_header(bytes);
    case Format::Ico: return read_ico_header(bytes);
    case Format::Tga: return read_tga_header(bytes);
    case Format::Dds: return read_dds_header(bytes);
    default: return read_pam_header(bytes);
    }
}

// Checks the header that ImageMagick is about to read in full.
Problem check_magick_header(Format format, const ByteSource& bytes)
{
    auto header = magick_header(format, bytes);
    if (!header)
        return header.error();
    return check_decoded_size(*header);
}

bool is_pam(const ByteSource& bytes)
{
    std::array<std::uint8_t, 2> head{};
    return bytes.read_exact(0, head) && head[0] == 'P' && head[1] == '7';
}

bool is_pnm(const ByteSource& bytes)
{
    std::array<std::uint8_t, 2> head{};
    return bytes.read_exact(0, head) && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

} // namespace

Result<OpenedPicture> open_picture_file(const std::filesystem::path& path, int jpeg_shrink)
{
    if (auto problem = ensure_vips())
        return Failure{*problem};
    const std::string ext = lower_extension(path);
    const auto format = format_from_extension(ext);
    if (!format)
        return Failure{ext.empty() ? "unsupported image format: the file name has no extension"
                                   : "unsupported image format: no decoder for the extension \"" + ext + "\""};
    if (*format == Format::Avif)
        return Failure{"unsupported image format: there is no AVIF decoder"};
    auto source = FileSource::open(path);
    if (!source)
        return source.failure();
    // libvips aborts on an empty GIF or WebP file (an assertion in its source reader).
    if (source->size() == 0)
        return Failure{"empty file \"" + path.string() + "\""};
    const std::string name = path.string();

    switch (*format) {
    case Format::Jpeg: return finish(*format, load_file("jpegload", name, jpeg_shrink));
    case Format::Png: {
        auto picture = finish(*format, load_file("pngload", name));
        if (!picture)
            return picture;
        if (auto problem = check_png_stream(*source))
            return Failure{*problem};
        return picture;
    }
    case Format::Gif: return finish(*format, load_file("gifload", name));
    case Format::WebP: return finish(*format, load_file("webpload", name));
    case Format::Tiff: return finish(*format, load_file("tiffload", name));
    case Format::OpenExr: {
        // libvips' OpenEXR loader gives the colour as stored (nominally 0..1) but scales alpha to
        // 0..255; bring alpha back to the colour's scale.
        auto loaded = load_file("openexrload", name);
        if (loaded && (loaded->image->Bands == 2 || loaded->image->Bands == 4)) {
            std::vector<double> scale(static_cast<std::size_t>(loaded->image->Bands), 1.0);
            std::vector<double> offset(scale.size(), 0.0);
            scale.back() = 1.0 / 255.0;
            ImageRef rescaled;
            if (vips_linear(loaded->image.get(), rescaled.out(), scale.data(), offset.data(),
                            static_cast<int>(scale.size()), nullptr) != 0)
                return Failure{take_vips_error("unable to rescale alpha")};
            loaded->image = rescaled;
        }
        return finish(*format, std::move(loaded));
    }
    case Format::Hdr:
        if (auto problem = check_radiance_stream(*source))
            return Failure{*problem};
        return finish(*format, load_file("radload", name));
    case Format::Pnm:
        if (is_pnm(*source)) {
            if (auto problem = check_pnm_stream(*source))
                return Failure{*problem};
            return finish(*format, load_file("ppmload", name));
        }
        if (!is_pam(*source))
            return Failure{"PNM: invalid signature"};
        [[fallthrough]];
    case Format::Bmp:
    case Format::Ico:
    case Format::Tga:
    case Format::Dds:
        // ImageMagick reads the whole picture when libvips asks for its header, so our own header
        // check comes first; the explicit "FORMAT:" prefix keeps ImageMagick from sniffing.
        if (auto problem = check_magick_header(*format, *source))
            return Failure{*problem};
        return finish(*format, load_file("magickload", magick_name(*format) + ":" + name));
    case Format::Farbfeld: return finish_own(*format, read_farbfeld(*source));
    case Format::Qoi: return finish_own(*format, read_qoi(*source));
    case Format::Avif: break;
    }
    return Failure{"unsupported image format"};
}

Result<OpenedPicture> open_picture_bytes(std::span<const std::uint8_t> bytes)
{
    if (auto problem = ensure_vips())
        return Failure{*problem};
    const auto format = format_from_signature(bytes);
    if (!format)
        return Failure{"no known signature"};
    const MemorySource source(bytes);
    switch (*format) {
    case Format::Png:
        if (auto problem = check_png_stream(source))
            return Failure{*problem};
        return finish(*format, load_buffer("pngload_buffer", bytes));
    case Format::Jpeg: return finish(*format, load_buffer("jpegload_buffer", bytes));
    case Format::Gif: return finish(*format, load_buffer("gifload_buffer", bytes));
    case Format::WebP: return finish(*format, load_buffer("webpload_buffer", bytes));
    case Format::Tiff: return finish(*format, load_buffer("tiffload_buffer", bytes));
    case Format::Hdr:
        if (auto problem = check_radiance_stream(source))
            return Failure{*problem};
        return finish(*format, load_buffer("radload_buffer", bytes));
    case Format::Pnm:
        if (is_pnm(source)) {
            if (auto problem = check_pnm_stream(source))
                return Failure{*problem};
            return finish(*format, load_source("ppmload_source", bytes));
        }
        [[fallthrough]];
    case Format::Bmp:
    case Format::Ico:
    case Format::Dds:
        if (auto problem = check_magick_header(*format, source))
            return Failure{*problem};
        return finish(*format, load_buffer("magickload_buffer", bytes));
    case Format::OpenExr:
        // libvips reads OpenEXR from files only; ImageMagick reads it from memory.
        return finish(*format, load_buffer("magickload_buffer", bytes));
    case Format::Farbfeld: return finish_own(*format, read_farbfeld(source));
    case Format::Qoi: return finish_own(*format, read_qoi(source));
    case Format::Avif: return Failure{"there is no AVIF decoder"};
    case Format::Tga: break;
    }
    return Failure{"no decoder"};
}

} // namespace vellomar::imaging::detail
