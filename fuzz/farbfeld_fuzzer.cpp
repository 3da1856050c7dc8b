// Our farbfeld reader, and the writer on whatever it accepts.
#include "imaging/detail/codecs.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellomar::imaging;
    const detail::MemorySource source({data, size});
    auto image = detail::read_farbfeld(source);
    if (!image)
        return 0;
    const auto bytes = detail::write_farbfeld(*image);
    if (bytes.size() > size || std::memcmp(bytes.data(), data, bytes.size()) != 0)
        __builtin_trap();  // a decoded file is its own encoding (trailing bytes aside)
    return 0;
}
