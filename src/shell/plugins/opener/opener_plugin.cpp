#include "shell/plugins/opener/opener_plugin.h"

#include <gio/gio.h>

#include <string>

namespace vellomar::shell {

Plugin opener_plugin(std::span<const std::string_view> schemes)
{
    Plugin plugin;
    plugin.name = "opener";
    plugin.commands["open_url"] = [schemes](CommandCall& call) {
        static constexpr std::string_view command = "plugin:opener|open_url";
        const json::Value* args = std::get_if<json::Value>(&call.payload);
        const json::Value* url = args ? args->find("url") : nullptr;
        if (!url) {
            call.answer.reject(invalid_args(command, "url", missing_required_key(command, "url")));
            return;
        }
        if (!url->is_string()) {
            call.answer.reject(invalid_args(command, "url", "invalid type: expected a string"));
            return;
        }
        const std::string& address = url->as_string();
        if (address.find('\0') != std::string::npos) {
            call.answer.reject(invalid_args(command, "url", holds_nul));
            return;
        }
        char* scheme = g_uri_parse_scheme(address.c_str());
        bool allowed = false;
        if (scheme) {
            std::string lower(scheme);
            for (char& c : lower)
                c = static_cast<char>(g_ascii_tolower(c));
            for (std::string_view known : schemes)
                allowed = allowed || lower == known;
            g_free(scheme);
        }
        if (!allowed) {
            call.answer.reject("Not allowed to open url " + address);
            return;
        }
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
            std::string text = error ? error->message : "no handler";
            g_clear_error(&error);
            call.answer.reject("Failed to open " + address + ": " + text);
            return;
        }
        call.answer.resolve("null");
    };
    return plugin;
}

}  // namespace vellomar::shell
