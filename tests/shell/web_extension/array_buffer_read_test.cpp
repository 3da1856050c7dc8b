// The web process's read of a handed-over file into the page's ArrayBuffer, with a script context
// of its own: the bytes arrive whole, and a file too large for any buffer is refused with a text
// instead of being read into nowhere.

#include "shell/web_extension/array_buffer_read.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using vellomar::shell::web_extension::read_into_array_buffer;

class ArrayBufferRead : public ::testing::Test {
protected:
    void TearDown() override { g_object_unref(m_context); }

    // The read of the file at `path`: its buffer's bytes, or the error text.
    std::string read(const fs::path& path)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        std::string error;
        JSCValue* buffer = read_into_array_buffer(m_context, fd, error);
        ::close(fd);
        if (!buffer)
            return "error: " + error;
        EXPECT_TRUE(jsc_value_is_array_buffer(buffer));
        gsize size = 0;
        auto* data = static_cast<const char*>(jsc_value_array_buffer_get_data(buffer, &size));
        std::string bytes(data ? data : "", size);
        g_object_unref(buffer);
        return bytes;
    }

    JSCContext* m_context = jsc_context_new();
    vellomar::testing::TempDir m_dir;
};

TEST_F(ArrayBufferRead, ReadsTheWholeFile)
{
    const fs::path file = m_dir.path() / "a.bin";
    std::ofstream(file, std::ios::binary) << std::string("caf\xC3\xA9\0end", 8);
    EXPECT_EQ(read(file), std::string("caf\xC3\xA9\0end", 8));
    std::ofstream(m_dir.path() / "empty.bin").close();
    EXPECT_EQ(read(m_dir.path() / "empty.bin"), "");
}

// A sparse file: its size costs no disk, and no engine makes a buffer of it.
TEST_F(ArrayBufferRead, AFileTooLargeForAnyBufferIsRefusedAndTheContextLivesOn)
{
    const fs::path huge = m_dir.path() / "huge.tif";
    std::ofstream(huge).close();
    const std::uint64_t size = std::uint64_t{1} << 42;
    std::error_code error;
    fs::resize_file(huge, size, error);
    if (error)
        GTEST_SKIP() << "this file system has no sparse file of 4 TiB: " << error.message();
    EXPECT_EQ(read(huge), "error: not enough memory for a file of " + std::to_string(size) + " bytes");
    EXPECT_EQ(jsc_context_get_exception(m_context), nullptr);
    // The context still runs scripts and makes buffers.
    JSCValue* sum = jsc_context_evaluate(m_context, "new Uint8Array(4).length + 1", -1);
    EXPECT_EQ(jsc_value_to_int32(sum), 5);
    g_object_unref(sum);
}

}  // namespace
