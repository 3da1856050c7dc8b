/*
 * Composes the bridge's argument-error texts. invalid_args frames a detail with the key and the
 * command; the other two give the details for an absent key and for a bytes payload.
 */
#include "shell/command_call.h"

namespace vellomar::shell {

// For command get_gallery, key id and detail x the text is "invalid args `id` for command
// `get_gallery`: x".
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail)
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return text;
}

std::string missing_required_key(std::string_view command, std::string_view key)
{
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_instead_of_arguments(std::string_view command, std::string_view key)
{
    return "command " + std::string(command) + " expected a value for key " + std::string(key)
           + " but the IPC call used a bytes payload";
}

}  // namespace vellomar::shell
