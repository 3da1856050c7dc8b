/*
 * Provides the "opener" plug-in with a single command, "open_url". Each call copies the caller's
 * allowed schemes and passes them, with the call, to one shared static row. That row takes the url
 * through url_argument, runs open_url and builds its answer with null_answer. open_url lowercases
 * the address's parsed scheme and launches the system default handler through GIO only when that
 * scheme is in the list.
 */
#include "shell/plugins/opener/opener_plugin.h"

#include "shell/command_rows.h"

#include <gio/gio.h>

#include <cstddef>
#include <string>

namespace vellomar::shell {

namespace {

using Schemes = const std::span<const std::string_view>;

constexpr std::string_view open_url_command = "plugin:opener|open_url";

// The `url` argument. Bytes in place of the arguments count as an object without it.
Result<std::string> url_argument(const json::Value& args)
{
    const json::Value* url = args.find("url");
    if (!url)
        return failure(invalid_args(open_url_command, "url", missing_required_key(open_url_command, "url")));
    if (!url->is_string())
        return failure(invalid_args(open_url_command, "url", "invalid type: expected a string"));
    // An embedded NUL would cut the address short once it goes out as a C string, so such an
    // address is refused.
    if (url->as_string().find('\0') != std::string::npos)
        return failure(invalid_args(open_url_command, "url", holds_nul));
    return url->as_string();
}

Result<std::nullptr_t> open_url(Schemes& schemes, const std::string& address)
{
    // Null for an address without a scheme, such as "example.com", which leaves allowed false; the
    // string is ours to free.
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
    if (!allowed)
        return failure("Not allowed to open url " + address);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no handler";
        g_clear_error(&error);
        return failure("Failed to open " + address + ": " + text);
    }
    return nullptr;
}

const HereRow<Schemes>& open_url_row()
{
    // Built once and shared by every opener plug-in; the schemes come in with each run, never
    // stored in the row.
    static const HereRow<Schemes> row =
        here_answered<Schemes>(open_url_command, &open_url, null_answer, whole(&url_argument));
    return row;
}

}  // namespace

Plugin opener_plugin(std::span<const std::string_view> schemes)
{
    Plugin plugin;
    plugin.name = "opener";
    plugin.commands["open_url"] = [schemes](CommandCall& call) {
        Schemes allowed = schemes;
        open_url_row().run(allowed, call);
    };
    return plugin;
}

}  // namespace vellomar::shell
