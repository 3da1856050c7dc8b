// Our QOI reader; what it accepts goes through libqoi's encoder and back unchanged.
#include "imaging/detail/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellomar::imaging;
    const detail::MemorySource source({data, size});
    auto image = detail::read_qoi(source);
    if (!image)
        return 0;
    auto encoded = detail::write_qoi(*image);
    if (!encoded)
        __builtin_trap();
    const detail::MemorySource again(*encoded);
    auto decoded = detail::read_qoi(again);
    if (!decoded || decoded->samples != image->samples || decoded->size() != image->size())
        __builtin_trap();
    return 0;
}
