#include "shell/app_context.h"

#include "shell/embedded_assets.h"

namespace vellomar::shell {

AppContext build_app_context()
{
    return AppContext{
        .product_name = config::product_name,
        .version = config::version,
        .identifier = config::identifier,
        .main_window = config::main_window,
        .assets = AssetTable(embedded_assets()),
        .window_icon = window_icon_assets(),
        .capability = {
            .plugin_commands = config::allowed_plugin_commands,
            .fs_scope = config::fs_scope,
            .opener_schemes = config::opener_schemes,
        },
    };
}

}  // namespace vellomar::shell
