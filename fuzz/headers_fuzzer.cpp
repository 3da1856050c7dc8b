// The checks made before any pixel is decoded: signature table, header readers, the size limit
// and the stream walks for PNG, PNM and Radiance HDR.
#include "imaging/detail/formats.h"
#include "imaging/detail/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellomar::imaging::detail;
    const MemorySource source({data, size});
    (void)format_from_signature({data, size});
    for (auto* reader : {&read_bmp_header, &read_tga_header, &read_ico_header, &read_dds_header, &read_pam_header}) {
        auto layout = reader(source);
        if (layout && (layout->size.width == 0 || layout->size.height == 0 || layout->bands == 0 || layout->bands > 4))
            __builtin_trap();
        if (layout)
            (void)check_decoded_size(*layout);
    }
    (void)check_png_stream(source);
    (void)check_pnm_stream(source);
    (void)check_radiance_stream(source);
    return 0;
}
