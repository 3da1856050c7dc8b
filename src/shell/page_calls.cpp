/*
 * Checks each page call against the address that the view's top frame shows before the core or the
 * byte channel runs it. The address check is a prefix match against page_origin. For byte commands
 * the capability is asked as well.
 */
#include "shell/page_calls.h"

#include "shell/web_extension/messages.h"

#include <cstring>

namespace vellomar::shell {

// A plain prefix comparison: any address that starts with page_origin passes, and a null address
// never does.
bool is_page_address(const char* uri) { return uri && std::strncmp(uri, page_origin, std::strlen(page_origin)) == 0; }

std::string command_not_allowed_for_page(std::string_view name)
{
    return "Command " + std::string(name) + " not allowed for this page";
}

void dispatch_page_call(Core& core, const char* top_uri, CommandCall& call)
{
    if (!is_page_address(top_uri))
        return call.answer.reject(command_not_allowed_for_page(call.name));
    core.dispatch(call);
}

// The address is checked before the capability, so another document on top gets the page refusal
// even for an allowed command.
std::optional<std::string> byte_command_refusal(Core& core, const char* top_uri, std::string_view command)
{
    if (!is_page_address(top_uri))
        return command_not_allowed_for_page(command);
    if (!core.host().allows(command))
        return command_not_allowed(command);
    return std::nullopt;
}

}  // namespace vellomar::shell
