#include "shell/web_extension/array_buffer_read.h"

#include "base/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

namespace vellomar::shell::web_extension {

namespace {

std::string no_memory_for(std::size_t bytes)
{
    return "not enough memory for a file of " + std::to_string(bytes) + " bytes";
}

// A new ArrayBuffer of `size` bytes and its data, or nullptr when the engine cannot make one (it
// throws in the context then, which is cleared: the caller reports the failure itself).
JSCValue* new_buffer(JSCContext* context, std::size_t size, std::byte*& data)
{
    JSCValue* typed = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    if (!typed) {
        jsc_context_clear_exception(context);
        return nullptr;
    }
    JSCValue* buffer = jsc_value_typed_array_get_buffer(typed);
    g_object_unref(typed);
    gsize got = 0;
    data = buffer ? static_cast<std::byte*>(jsc_value_array_buffer_get_data(buffer, &got)) : nullptr;
    if (!data && size > 0) {
        if (buffer)
            g_object_unref(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace

JSCValue* read_into_array_buffer(JSCContext* context, int fd, std::string& error)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // A regular file is read into a buffer of its size at once; anything else in pieces.
    std::size_t expected = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    std::byte* data = nullptr;
    JSCValue* buffer = new_buffer(context, expected, data);
    if (!buffer) {
        error = no_memory_for(expected);
        return nullptr;
    }
    auto fail = [&](std::string text) -> JSCValue* {
        error = std::move(text);
        g_object_unref(buffer);
        return nullptr;
    };
    auto got = base::read_full(fd, {data, expected});
    if (!got)
        return fail(std::strerror(got.error()));
    // The file grew or was not a regular file: read the rest, then copy everything over.
    std::string rest;
    try {
        auto more = base::read_to_end(fd);
        if (!more)
            return fail(std::strerror(more.error()));
        rest = std::move(*more);
    } catch (const std::bad_alloc&) {
        return fail(no_memory_for(*got));
    }
    if (*got == expected && rest.empty())
        return buffer;

    std::byte* target = nullptr;
    JSCValue* whole = new_buffer(context, *got + rest.size(), target);
    if (!whole)
        return fail(no_memory_for(*got + rest.size()));
    std::memcpy(target, data, *got);
    if (!rest.empty())
        std::memcpy(target + *got, rest.data(), rest.size());
    g_object_unref(buffer);
    return whole;
}

}  // namespace vellomar::shell::web_extension
