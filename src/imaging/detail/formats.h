#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellomar::imaging::detail {

// The rows of the format table.
enum class Format { Jpeg, Png, Gif, WebP, Tiff, Bmp, Ico, Tga, Dds, Hdr, Pnm, Farbfeld, OpenExr, Qoi, Avif };

std::string_view format_name(Format format);

// The file name's extension with ASCII letters turned to lower case; empty when there is none.
std::string lower_extension(const std::filesystem::path& path);

// The format an extension names; none for an unknown extension or none at all.
std::optional<Format> format_from_extension(std::string_view lower_ext);

// The format whose signature the bytes begin with, tried in the table's order; none when no
// signature matches. Avif is answered too: it has a signature but no decoder.
std::optional<Format> format_from_signature(std::span<const std::uint8_t> bytes);

}  // namespace vellomar::imaging::detail
