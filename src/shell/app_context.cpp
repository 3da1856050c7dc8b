/*
 * Assembles the shell's application context from the manifest's build-time constants and the
 * embedded asset tables, with the core part from build_core_context.
 */
#include "shell/app_context.h"

#include "shell/page/embedded_assets.h"

namespace vellomar::shell {

AppContext build_app_context()
{
    return AppContext{
        .product_name = config::product_name,
        .version = config::version,
        .main_window = config::main_window,
        .assets = AssetTable(embedded_assets()),
        .window_icon = window_icon_assets(),
        .core = build_core_context(),
    };
}

}  // namespace vellomar::shell
