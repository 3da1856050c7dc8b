/*
 * Maps formats to display names, file names to lower-case extensions, and extensions or leading
 * bytes to a Format. Extension lookup is an exact match against a fixed table and expects the
 * lower-case form that lower_extension gives. Signature lookup tests fixed prefixes in order and
 * answers the first that matches. Both answer no value for anything unknown, and both recognise
 * AVIF.
 */
#include "imaging/detail/formats.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellomar::imaging::detail {

// A value outside the enum falls through to "unknown".
std::string_view format_name(Format format)
{
    switch (format) {
    case Format::Jpeg: return "JPEG";
    case Format::Png: return "PNG";
    case Format::Gif: return "GIF";
    case Format::WebP: return "WebP";
    case Format::Tiff: return "TIFF";
    case Format::Bmp: return "BMP";
    case Format::Ico: return "ICO";
    case Format::Tga: return "TGA";
    case Format::Dds: return "DDS";
    case Format::Hdr: return "Radiance HDR";
    case Format::Pnm: return "PNM";
    case Format::Farbfeld: return "farbfeld";
    case Format::OpenExr: return "OpenEXR";
    case Format::Qoi: return "QOI";
    case Format::Avif: return "AVIF";
    }
    return "unknown";
}

// Takes the last extension without its dot and lowers ASCII letters only: Photo.JPG gives jpg,
// archive.tar.GZ gives gz, and a name with no extension, such as .bashrc, gives an empty string.
std::string lower_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Matches exactly, so an upper-case extension finds nothing unless lowered first; pam shares the
// Pnm format with pbm, pgm and ppm.
std::optional<Format> format_from_extension(std::string_view ext)
{
    struct Row {
        std::string_view ext;
        Format format;
    };
    static constexpr std::array<Row, 20> table{{
        {"jpg", Format::Jpeg},  {"jpeg", Format::Jpeg},   {"png", Format::Png},           {"gif", Format::Gif},
        {"webp", Format::WebP}, {"tif", Format::Tiff},    {"tiff", Format::Tiff},         {"bmp", Format::Bmp},
        {"tga", Format::Tga},   {"pbm", Format::Pnm},     {"pgm", Format::Pnm},           {"ppm", Format::Pnm},
        {"pam", Format::Pnm},   {"ff", Format::Farbfeld}, {"farbfeld", Format::Farbfeld}, {"exr", Format::OpenExr},
        {"qoi", Format::Qoi},   {"ico", Format::Ico},     {"hdr", Format::Hdr},           {"dds", Format::Dds},
    }};
    // avif is not in the table and is answered before it.
    if (ext == "avif")
        return Format::Avif;
    for (const Row& row : table)
        if (row.ext == ext)
            return row.format;
    return std::nullopt;
}

namespace {

// Input shorter than the prefix never matches, so a short buffer falls through to no format.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Prefixes are tested in order and the first match wins; a RIFF start alone is taken as WebP, and
// any P followed by 1 to 7 as PNM. AVIF needs at least 12 bytes, one of two box prefixes and the
// brand at offset 4. No test answers Tga, so a TGA buffer gets no format.
std::optional<Format> format_from_signature(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv))
        return Format::Png;
    if (starts_with(bytes, "\xff\xd8\xff"sv))
        return Format::Jpeg;
    if (starts_with(bytes, "GIF89a"sv) || starts_with(bytes, "GIF87a"sv))
        return Format::Gif;
    if (starts_with(bytes, "RIFF"sv))
        return Format::WebP;
    if (starts_with(bytes, "MM\x00\x2a"sv) || starts_with(bytes, "II\x2a\x00"sv))
        return Format::Tiff;
    if (starts_with(bytes, "DDS "sv))
        return Format::Dds;
    if (starts_with(bytes, "BM"sv))
        return Format::Bmp;
    if (starts_with(bytes, "\x00\x00\x01\x00"sv))
        return Format::Ico;
    if (starts_with(bytes, "#?RADIANCE"sv))
        return Format::Hdr;
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
        return Format::Pnm;
    if (starts_with(bytes, "farbfeld"sv))
        return Format::Farbfeld;
    if ((starts_with(bytes, "\x00\x00\x00\x20"sv) || starts_with(bytes, "\x00\x00\x00\x1c"sv)) && bytes.size() >= 12
        && std::memcmp(bytes.data() + 4, "ftypavif", 8) == 0)
        return Format::Avif;
    if (starts_with(bytes, "\x76\x2f\x31\x01"sv))
        return Format::OpenExr;
    if (starts_with(bytes, "qoif"sv))
        return Format::Qoi;
    return std::nullopt;
}

}  // namespace vellomar::imaging::detail
