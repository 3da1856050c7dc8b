#pragma once

#include "imaging/thumbnail.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vellomar::imaging::testing {

using vellomar::testing::TempDir;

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
// A PNG whose header announces `size` (grey by default; colour type 6 is RGBA) over an empty
// picture stream, with correct CRCs.
std::vector<std::uint8_t> make_png_header_only(Size size, std::uint8_t bit_depth = 8, std::uint8_t colour_type = 0);
// A complete 8-bit grey PNG of one value, compressed row by row so that a picture of hundreds of
// megapixels costs little memory to make.
std::vector<std::uint8_t> make_png_solid_grey(Size size, std::uint8_t value);
// A lossless WebP of one colour, a one-entry palette whose prefix codes each hold a single symbol,
// so that its pixels take no bits at all: 42 bytes for any size up to 16384 x 16384.
std::vector<std::uint8_t> make_webp_solid(Size size, Rgba8 colour);
// A JPEG of the pattern cut off halfway through its picture data: libvips prints warnings (its
// "error in tile" lines) while it fails to decode it.
std::vector<std::uint8_t> make_truncated_jpeg();

// The growth of this process's peak resident set from construction to the call, in bytes. The
// kernel's high-water mark is reset first where it allows it (/proc/self/clear_refs), so that
// memory used and freed before does not hide the growth.
class PeakMemory {
public:
    PeakMemory();
    std::int64_t growth() const;

private:
    std::int64_t m_base = 0;
};

// Runs `job` on another thread. When it has not returned after a long grace period it is taken to
// be blocked opening the FIFO at `fifo`: the other end is opened so that it can go on, and the test
// fails. Answers whatever the job answered.
template <class Job>
auto run_unblocking(const std::filesystem::path& fifo, Job job) -> decltype(job());

void unblock_fifo(const std::filesystem::path& fifo);

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix);
bool contains(std::span<const std::uint8_t> bytes, std::string_view needle);

template <class Job>
auto run_unblocking(const std::filesystem::path& fifo, Job job) -> decltype(job())
{
    auto done = std::async(std::launch::async, job);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << fifo;
        unblock_fifo(fifo);
    }
    return done.get();
}

}  // namespace vellomar::imaging::testing
