/*
 * Fills the core context from the manifest's build-time identifier and its capability lists: the
 * allowed plug-in commands, the file-system scope patterns and the opener schemes.
 */
#include "shell/core_context.h"

#include "config/manifest.h"

namespace vellomar::shell {

CoreContext build_core_context()
{
    return CoreContext{
        .identifier = config::identifier,
        .capability =
            {
                .plugin_commands = config::allowed_plugin_commands,
                .fs_scope = config::fs_scope,
                .opener_schemes = config::opener_schemes,
            },
    };
}

}  // namespace vellomar::shell
