/*
 * Opens a picture from a file or a memory buffer and returns a lazily decoded libvips image that
 * has been checked and normalised. The format comes from the file's extension or the buffer's
 * signature. Most formats go through run_loader by way of a load_* helper, while farbfeld and QOI
 * use the project's own row readers, which finish_rows wraps as a libvips image. Every libvips
 * path ends in finish, which reads the orientation, normalises bands and sample format, and
 * applies the decoded size limit. Pictures opened from files keep their FileSource, which
 * reopen_shrunk uses to load JPEG or WebP again with a scale-on-load factor.
 */
#include "imaging/detail/decode.h"

#include "imaging/detail/byte_source.h"
#include "imaging/detail/codecs.h"
#include "imaging/detail/headers.h"

#include <array>
#include <cstring>
#include <functional>
#include <mutex>

namespace vellomar::imaging::detail {

// Maps the image's band format to a sample format; UCHAR, and any format not listed, gives U8.
// normalise and finish_rows only leave UCHAR, USHORT or FLOAT.
SampleFormat OpenedPicture::sample_format() const
{
    switch (image->BandFmt) {
    case VIPS_FORMAT_USHORT: return SampleFormat::U16;
    case VIPS_FORMAT_FLOAT: return SampleFormat::F32;
    default: return SampleFormat::U8;
    }
}

namespace {

// Pairs the loader's output image with the watch made on its operation, so the watch outlives
// run_loader and can be handed to OpenedPicture.
struct Loaded {
    ImageRef image;
    std::shared_ptr<LoadWatch> watch;
};

// Runs a libvips loader by name with the arguments that `set` gives it, watching for read errors.
// Built directly, not through the operation cache: the names we hand libvips (/proc/self/fd/N)
// come back for other files.
Result<Loaded> run_loader(const char* name, const std::function<int(VipsObject*)>& set)
{
    // The operation is created bare and filled in by `set`; on any failure, the error text libvips
    // left behind is taken into the result.
    VipsOperation* op = vips_operation_new(name);
    if (!op)
        return failure(take_vips_error(std::string("no libvips loader ") + name));
    // Adopting the new reference means the operation is released on every return below, the
    // failures included.
    const auto owned = base::GRef<VipsOperation>::adopt(op);
    if (set(VIPS_OBJECT(op)) != 0)
        return failure(take_vips_error("unable to set the loader's arguments"));
    // The watch is made before the build, so it already exists while vips_object_build has the
    // loader read the header.
    auto watch = std::make_shared<LoadWatch>(op);
    if (vips_object_build(VIPS_OBJECT(op)) != 0) {
        // A failed build may still have set some outputs; dropping them here keeps them from
        // outliving the call.
        vips_object_unref_outputs(VIPS_OBJECT(op));
        return failure(take_vips_error("unable to read the image header"));
    }
    VipsImage* out = nullptr;
    // g_object_get hands back its own reference to the output image, so the operation's references
    // can be dropped next and that image adopted below.
    g_object_get(op, "out", &out, nullptr);
    vips_object_unref_outputs(VIPS_OBJECT(op));
    if (!out)
        return failure(take_vips_error("the loader gave no image"));
    return Loaded{ImageRef::adopt(out), std::move(watch)};
}

// Scaling while decoding: JPEG's loader takes an integer "shrink", WebP's a "scale" below 1.
struct Shrink {
    // Which argument load_file sets; Nothing leaves the loader at full size.
    enum class By { Nothing, Shrink, Scale } by = By::Nothing;
    // Passed as is for Shrink and as its reciprocal for Scale, so 4 gives shrink 4 to JPEG or
    // scale 0.25 to WebP.
    int factor = 1;
};

// Loads from a file name with sequential access and truncation treated as failure; the shrink or
// scale is set only when those arguments succeeded, so the first non-zero result stops the rest.
Result<Loaded> load_file(const char* loader, const std::string& filename, Shrink shrink = {})
{
    return run_loader(loader, [&](VipsObject* op) {
        int r = vips_object_set(op, "filename", filename.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                VIPS_FAIL_ON_TRUNCATED, nullptr);
        if (r == 0 && shrink.by == Shrink::By::Shrink)
            r = vips_object_set(op, "shrink", shrink.factor, nullptr);
        if (r == 0 && shrink.by == Shrink::By::Scale)
            r = vips_object_set(op, "scale", 1.0 / shrink.factor, nullptr);
        return r;
    });
}

// Loads from memory through a blob made with no free function, so libvips reads the caller's bytes
// in place and they must outlive the picture.
Result<Loaded> load_buffer(const char* loader, std::span<const std::uint8_t> bytes)
{
    return run_loader(loader, [&](VipsObject* op) {
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        int r = vips_object_set(op, "buffer", blob, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                nullptr);
        // Once set, the operation holds its own reference to the blob, so ours is released here
        // whether setting succeeded or not.
        vips_area_unref(VIPS_AREA(blob));
        return r;
    });
}

// Like load_buffer but through a VipsSource, for loaders that take a source; a source that cannot
// be made counts as a failed argument.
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
    // Each conversion goes through `step`, which replaces `current` only on success, so later
    // checks see the result of earlier conversions; on failure TRY returns the error at once.
    ImageRef current = std::move(in);
    auto step = [&](auto&& op) -> Status {
        ImageRef next;
        if (op(current.get(), next.out()) != 0)
            return failure(take_vips_error("unable to convert the decoded picture"));
        current = next;
        return {};
    };
    // Coded pixels are unpacked first, because the band and format checks below only apply to
    // uncoded images: Radiance becomes float, LabQ becomes sRGB.
    if (current->Coding == VIPS_CODING_RAD)
        TRY(step([](VipsImage* a, VipsImage** b) { return vips_rad2float(a, b, nullptr); }));
    else if (current->Coding == VIPS_CODING_LABQ)
        TRY(step([](VipsImage* a, VipsImage** b) { return vips_LabQ2sRGB(a, b, nullptr); }));
    else if (current->Coding != VIPS_CODING_NONE)
        return failure("unsupported pixel coding");

    // Complex samples have no counterpart among U8, U16 and F32, so they are refused rather than
    // cast.
    switch (current->BandFmt) {
    case VIPS_FORMAT_COMPLEX:
    case VIPS_FORMAT_DPCOMPLEX: return failure("unsupported complex pixels");
    default: break;
    }

    const VipsInterpretation type = current->Type;
    const bool colour_model = type == VIPS_INTERPRETATION_CMYK || type == VIPS_INTERPRETATION_LAB
                              || type == VIPS_INTERPRETATION_LABS || type == VIPS_INTERPRETATION_LCH
                              || type == VIPS_INTERPRETATION_CMC || type == VIPS_INTERPRETATION_XYZ
                              || type == VIPS_INTERPRETATION_YXY || type == VIPS_INTERPRETATION_HSV;
    // Colour models other than grey and RGB are converted to RGB, keeping 16 bits when the samples
    // are USHORT: a USHORT CMYK image becomes RGB16, an 8-bit CMYK image sRGB.
    if (colour_model) {
        const bool wide = current->BandFmt == VIPS_FORMAT_USHORT;
        const VipsInterpretation to = wide ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
        TRY(step([to](VipsImage* a, VipsImage** b) { return vips_colourspace(a, b, to, nullptr); }));
    }
    // Bands past the fourth are dropped, keeping the first four.
    if (current->Bands > 4)
        TRY(step([](VipsImage* a, VipsImage** b) { return vips_extract_band(a, b, 0, "n", 4, nullptr); }));
    // Formats outside the three kept ones are cast: signed 8-bit to UCHAR, double to FLOAT, and
    // every remaining integer format to USHORT.
    VipsBandFormat target = current->BandFmt;
    switch (current->BandFmt) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_FLOAT: break;
    case VIPS_FORMAT_CHAR: target = VIPS_FORMAT_UCHAR; break;
    case VIPS_FORMAT_DOUBLE: target = VIPS_FORMAT_FLOAT; break;
    default: target = VIPS_FORMAT_USHORT; break;
    }
    if (target != current->BandFmt)
        TRY(step([target](VipsImage* a, VipsImage** b) { return vips_cast(a, b, target, nullptr); }));
    return current;
}

// A failed load passes straight through; otherwise the image is normalised and its decoded size
// checked before the picture is returned.
Result<OpenedPicture> finish(Format format, Result<Loaded> loaded)
{
    Loaded done = TRY(std::move(loaded));
    // Read from the loader's own image: JPEG, PNG and WebP loaders take it from the EXIF block,
    // TIFF's from its tag; 1 when there is none.
    const Orientation orientation = vips_image_get_orientation(done.image.get());
    ImageRef image = TRY(normalise(std::move(done.image)));
    OpenedPicture picture{format, std::move(image), std::move(done.watch), nullptr, orientation};
    // The size check uses the normalised layout, so bytes per pixel are bands times sample size: a
    // 4-band USHORT picture counts 8 bytes a pixel.
    const PixelLayout layout{picture.size(), static_cast<std::uint32_t>(picture.image->Bands),
                             static_cast<std::uint32_t>(vips_format_sizeof(picture.image->BandFmt))};
    TRY(check_decoded_size(layout));
    return picture;
}

// Our own decoders as a lazy libvips image: rows are decoded when libvips asks for them, in
// order; a request for rows already passed starts the reader again from the top.
struct RowState {
    // The format's own decoder, owned by the state and so by the image it feeds.
    std::unique_ptr<RowReader> reader;
    // libvips can call generate_rows from several worker threads; the lock keeps reader, next and
    // row consistent between them.
    std::mutex mutex;
    // Index of the row the reader will produce on its next read.
    std::uint32_t next = 0;
    // One full row as the reader gives it, sized to row_bytes by finish_rows.
    std::vector<std::uint8_t> row;
    Status read = {};  // a reader that failed once stays failed
};

// Reads rows one at a time from `next` up to the region's last row, copying only rows at or below
// its top and only its column range. With next 0 and a region at top 16, height 16, rows 0 to 31
// are read, 16 to 31 copied, and next ends at 32; a later request at top 32 continues, one at top
// 8 rewinds to row 0.
int generate_rows(VipsRegion* out, void*, void* a, void*, gboolean*)
{
    auto& s = *static_cast<RowState*>(a);
    std::lock_guard lock(s.mutex);
    const VipsRect& want = out->valid;
    const auto top = static_cast<std::uint32_t>(want.top);
    const std::size_t pixel = VIPS_IMAGE_SIZEOF_PEL(out->im);
    if (top < s.next) {
        s.reader->rewind();
        s.next = 0;
    }
    // The loop also ends at the first failed read, and that failure then stays in `read` for every
    // later call.
    for (std::uint32_t y = s.next; s.read && y < top + static_cast<std::uint32_t>(want.height); ++y, ++s.next) {
        s.read = s.reader->read(1, s.row.data());
        if (s.read && y >= top)
            std::memcpy(VIPS_REGION_ADDR(out, want.left, static_cast<int>(y)), s.row.data() + pixel * want.left,
                        pixel * want.width);
    }
    // The reader's message goes onto the libvips error stack along with the -1 return.
    if (!s.read) {
        vips_error(nullptr, "%s", s.read.error().c_str());
        return -1;
    }
    return 0;
}

// Wraps a row reader as a libvips image with no loader behind it: the header fields come from the
// reader and pixels come from generate_rows on demand. Fewer than 3 bands is taken as grey, U16 as
// the 16-bit interpretations, and anything else as 8-bit.
Result<OpenedPicture> finish_rows(Format format, Result<std::unique_ptr<RowReader>> made)
{
    std::unique_ptr<RowReader> reader = TRY(std::move(made));
    const RowReader& r = *reader;
    const bool grey = r.bands() < 3;
    const bool wide = r.format() == SampleFormat::U16;
    auto image = ImageRef::adopt(vips_image_new());
    vips_image_init_fields(image.get(), static_cast<int>(r.size().width), static_cast<int>(r.size().height),
                           static_cast<int>(r.bands()), wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           grey ? (wide ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                : (wide ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB),
                           1.0, 1.0);
    // The state is owned by the image through its GObject data, so it is deleted when the image is
    // finalised, whichever code releases the image last.
    auto* state = new RowState{std::move(reader), {}, 0, {}, {}};
    state->row.resize(state->reader->row_bytes());
    g_object_set_data_full(G_OBJECT(image.get()), "vellomar-rows", state,
                           [](gpointer p) { delete static_cast<RowState*>(p); });
    // The state itself serves as the sequence value for every thread; stop has nothing to release
    // because the state belongs to the image.
    auto start = [](VipsImage*, void* a, void*) -> void* { return a; };
    auto stop = [](void*, void*, void*) -> int { return 0; };
    // Thin-strip demand asks for short full-width strips, which suits a reader that moves forward
    // row by row.
    if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0
        || vips_image_generate(image.get(), start, generate_rows, stop, state, nullptr) != 0)
        return failure(take_vips_error("unable to set up the decoder"));
    // No watch and no file yet (done adds the file for file opens), and orientation 1 because
    // these readers report none.
    return OpenedPicture{format, std::move(image), nullptr, nullptr, 1};
}

// ImageMagick format prefix for magickload; anything not listed, which here is the P7 branch of
// PNM, is read as PAM.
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

// The project's own header reader for the same formats, defaulting to PAM to match magick_name.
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
Status check_magick_header(Format format, const ByteSource& bytes)
{
    // A header that fails to parse fails the check; a parsed one must pass the same decoded size
    // limit that finish applies.
    return check_decoded_size(TRY(magick_header(format, bytes)));
}

// True only when two bytes can be read and they are P7; a shorter source is not PAM.
bool is_pam(const ByteSource& bytes)
{
    std::array<std::uint8_t, 2> head{};
    return bytes.read_exact(0, head) && head[0] == 'P' && head[1] == '7';
}

// P1 to P6, the plain PNM range that ppmload reads; P7 falls outside it.
bool is_pnm(const ByteSource& bytes)
{
    std::array<std::uint8_t, 2> head{};
    return bytes.read_exact(0, head) && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

}  // namespace

// The extension alone chooses the decoder, and each format's header or stream checks run before or
// after its loader as the switch below shows.
Result<OpenedPicture> open_picture_file(const std::filesystem::path& path)
{
    TRY(ensure_vips());
    const std::string ext = lower_extension(path);
    const auto format = format_from_extension(ext);
    if (!format)
        return failure(ext.empty() ? "unsupported image format: the file name has no extension"
                                   : "unsupported image format: no decoder for the extension \"" + ext + "\"");
    // AVIF has a Format value so it can be named, but no decoder.
    if (*format == Format::Avif)
        return failure("unsupported image format: there is no AVIF decoder");
    auto source = std::make_shared<const FileSource>(TRY(FileSource::open(path)));
    // libvips aborts on an empty GIF or WebP file (an assertion in its source reader).
    if (source->size() == 0)
        return failure("empty file \"" + path.string() + "\"");
    // libvips is given the descriptor's path, not the user's, so it reads the file that was opened
    // and checked.
    const std::string name = source->descriptor_path();
    // Pairs that descriptor name with the path the caller gave.
    VipsMessages::rename(name, path.string());
    // Attaching the source to each successful picture keeps the descriptor open for as long as the
    // lazy image may read through it, and lets reopen_shrunk use it again.
    auto done = [&](Result<OpenedPicture> picture) {
        if (picture)
            picture->file = source;
        return picture;
    };

    switch (*format) {
    case Format::Jpeg: return done(finish(*format, load_file("jpegload", name)));
    case Format::Png: {
        // A failed load returns before the PNG stream check; a successful one is still refused if
        // that check fails.
        auto picture = done(finish(*format, load_file("pngload", name)));
        if (!picture)
            return picture;
        TRY(check_png_stream(*source));
        return picture;
    }
    case Format::Gif: return done(finish(*format, load_file("gifload", name)));
    case Format::WebP: return done(finish(*format, load_file("webpload", name)));
    case Format::Tiff: return done(finish(*format, load_file("tiffload", name)));
    case Format::OpenExr: {
        // libvips' OpenEXR loader gives the colour as stored (nominally 0..1) but scales alpha to
        // 0..255; bring alpha back to the colour's scale.
        auto loaded = load_file("openexrload", name);
        // Only 2- and 4-band images carry alpha, as their last band; other images go on unchanged,
        // and a failed load reaches finish untouched.
        if (loaded && (loaded->image->Bands == 2 || loaded->image->Bands == 4)) {
            std::vector<double> scale(static_cast<std::size_t>(loaded->image->Bands), 1.0);
            std::vector<double> offset(scale.size(), 0.0);
            // Only alpha is multiplied by 1/255, with no offset, so an alpha of 255 becomes 1.0;
            // each colour band keeps factor 1.
            scale.back() = 1.0 / 255.0;
            ImageRef rescaled;
            if (vips_linear(loaded->image.get(), rescaled.out(), scale.data(), offset.data(),
                            static_cast<int>(scale.size()), nullptr)
                != 0)
                return failure(take_vips_error("unable to rescale alpha"));
            loaded->image = rescaled;
        }
        return done(finish(*format, std::move(loaded)));
    }
    // The Radiance stream is checked before libvips reads the file.
    case Format::Hdr: TRY(check_radiance_stream(*source)); return done(finish(*format, load_file("radload", name)));
    case Format::Pnm:
        // P1 to P6 go to ppmload after the PNM stream check; P7 falls through to ImageMagick as
        // PAM; anything else is refused.
        if (is_pnm(*source)) {
            TRY(check_pnm_stream(*source));
            return done(finish(*format, load_file("ppmload", name)));
        }
        if (!is_pam(*source))
            return failure("PNM: invalid signature");
        [[fallthrough]];
    case Format::Bmp:
    case Format::Ico:
    case Format::Tga:
    case Format::Dds:
        // ImageMagick reads the whole picture when libvips asks for its header, so our own header
        // check comes first; the explicit "FORMAT:" prefix keeps ImageMagick from sniffing.
        TRY(check_magick_header(*format, *source));
        // The prefix is joined to the descriptor path, for instance PAM: before it for a P7 file.
        return done(finish(*format, load_file("magickload", magick_name(*format) + ":" + name)));
    // The row reader shares the source and reads through it as libvips asks for rows.
    case Format::Farbfeld: return done(finish_rows(*format, farbfeld_rows(source)));
    case Format::Qoi: return done(finish_rows(*format, qoi_rows(source)));
    // AVIF was already refused above; this case only completes the switch.
    case Format::Avif: break;
    }
    return failure("unsupported image format");
}

// Loads the picture's file again through the same descriptor with a scale-on-load argument; for
// any other format `loaded` keeps its preset failure, which finish passes on. The new picture
// shares the file but has its own image and watch.
Result<OpenedPicture> reopen_shrunk(const OpenedPicture& picture, int factor)
{
    if (!picture.file)
        return failure("the picture was not opened from a file");
    const std::string name = picture.file->descriptor_path();
    Result<Loaded> loaded = failure("no shrink-on-load for " + std::string(format_name(picture.format)));
    if (picture.format == Format::Jpeg)
        loaded = load_file("jpegload", name, {Shrink::By::Shrink, factor});
    else if (picture.format == Format::WebP)
        loaded = load_file("webpload", name, {Shrink::By::Scale, factor});
    auto shrunk = finish(picture.format, std::move(loaded));
    if (shrunk)
        shrunk->file = picture.file;
    return shrunk;
}

// The signature chooses the decoder, every branch reads the caller's bytes without copying them,
// and pictures from here carry no file, so reopen_shrunk refuses them.
Result<OpenedPicture> open_picture_bytes(std::span<const std::uint8_t> bytes)
{
    TRY(ensure_vips());
    const auto format = format_from_signature(bytes);
    if (!format)
        return failure("no known signature");
    // Shared ownership lets the farbfeld and QOI row readers keep the source alive after this
    // returns; the other branches only borrow it for their checks.
    const auto shared = std::make_shared<const MemorySource>(bytes);
    const MemorySource& source = *shared;
    switch (*format) {
    // For bytes, the PNG stream is checked before loading.
    case Format::Png: TRY(check_png_stream(source)); return finish(*format, load_buffer("pngload_buffer", bytes));
    case Format::Jpeg: return finish(*format, load_buffer("jpegload_buffer", bytes));
    case Format::Gif: return finish(*format, load_buffer("gifload_buffer", bytes));
    case Format::WebP: return finish(*format, load_buffer("webpload_buffer", bytes));
    case Format::Tiff: return finish(*format, load_buffer("tiffload_buffer", bytes));
    case Format::Hdr: TRY(check_radiance_stream(source)); return finish(*format, load_buffer("radload_buffer", bytes));
    // format_from_signature only answers Pnm for P1 to P7, so a signature that is not P1 to P6
    // here is P7, and it falls through to ImageMagick with a PAM header check.
    case Format::Pnm:
        if (is_pnm(source)) {
            TRY(check_pnm_stream(source));
            return finish(*format, load_source("ppmload_source", bytes));
        }
        [[fallthrough]];
    case Format::Bmp:
    case Format::Ico:
    case Format::Dds:
        TRY(check_magick_header(*format, source));
        return finish(*format, load_buffer("magickload_buffer", bytes));
    case Format::OpenExr:
        // libvips reads OpenEXR from files only; ImageMagick reads it from memory.
        return finish(*format, load_buffer("magickload_buffer", bytes));
    case Format::Farbfeld: return finish_rows(*format, farbfeld_rows(shared));
    case Format::Qoi: return finish_rows(*format, qoi_rows(shared));
    case Format::Avif: return failure("there is no AVIF decoder");
    // format_from_signature never answers Tga, so this case only completes the switch.
    case Format::Tga: break;
    }
    return failure("no decoder");
}

}  // namespace vellomar::imaging::detail
