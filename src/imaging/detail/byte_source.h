#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vellomar::imaging::detail {

// Random-access bytes, from a file or from memory, so that the header checks and our own readers
// work the same on a picture file and on watermark bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset; answers how many were read (fewer only at the end).
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

    // Reads exactly out.size() bytes or answers false.
    bool read_exact(std::uint64_t offset, std::span<std::uint8_t> out) const
    {
        return read_at(offset, out) == out.size();
    }
    std::vector<std::uint8_t> read_prefix(std::size_t max_bytes) const;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> m_bytes;
};

class FileSource final : public ByteSource {
public:
    // Opens without blocking and refuses anything but a regular file (a FIFO, a device, a folder)
    // before a byte is read.
    static Result<FileSource> open(const std::filesystem::path& path);
    FileSource(FileSource&& other) noexcept = default;
    FileSource& operator=(FileSource&&) = delete;

    std::uint64_t size() const override { return m_size; }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    // Set when a read failed for a reason other than the end of the file.
    bool had_error() const { return m_error; }
    // A name that opens this very file again (the descriptor's entry in /proc), for libraries that
    // read only from file names; valid while this object lives.
    std::string descriptor_path() const;
    // The whole file, as long as it was when opened.
    Result<std::vector<std::uint8_t>> read_all() const;

private:
    FileSource(base::UniqueFd fd, std::uint64_t size) : m_fd(std::move(fd)), m_size(size) {}
    base::UniqueFd m_fd;
    std::uint64_t m_size = 0;
    mutable bool m_error = false;
};

}  // namespace vellomar::imaging::detail
