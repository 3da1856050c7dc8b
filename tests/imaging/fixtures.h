#pragma once

#include "imaging/thumbnail.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vellomar::imaging::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A picture with varied content: smooth gradients plus a deterministic pattern, so that resampling
// and lossy codecs have something to work on.
Image pattern(Size size, std::uint32_t bands, SampleFormat format, std::uint32_t seed = 1);
// Every pixel the same.
Image solid(Size size, std::vector<double> value, SampleFormat format);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Saves with the job's encoder and aborts the test on failure.
void save_or_fail(const Image& image, const std::filesystem::path& path);
// Encodes a picture in memory through a file of the given extension.
std::vector<std::uint8_t> encode_bytes(const Image& image, const std::string& ext);

// Hand-written files for formats that the job only decodes.
std::vector<std::uint8_t> make_dds_rgba(const Image& rgba8);
std::vector<std::uint8_t> make_radiance_flat(Size size);
// A PNG whose IHDR announces the given size, with one tiny IDAT and correct CRCs.
// A PNG whose header announces `size` (grey by default; colour type 6 is RGBA) over an empty
// picture stream.
std::vector<std::uint8_t> make_png_header_only(Size size, std::uint8_t bit_depth = 8, std::uint8_t colour_type = 0);

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix);
bool contains(std::span<const std::uint8_t> bytes, std::string_view needle);

} // namespace vellomar::imaging::testing
