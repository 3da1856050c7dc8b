/*
 * Answers requests for the page's own scheme from the embedded asset table and registers that
 * scheme with a web context. register_page_scheme gives serve a pointer to the table, which serve
 * reads on each request. serve cuts the query and fragment from the path and looks it up with
 * serve_asset. It then finishes the request with either a not-found error or a 200 response whose
 * body and Content-Type come from the served asset.
 */
#include "shell/gtk/page_scheme.h"

#include "base/gobject_ref.h"

#include <cstdint>
#include <vector>

namespace vellomar::shell {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    const auto& assets = *static_cast<const AssetTable*>(data);
    // The path as the address carries it (still percent-encoded), without query or fragment.
    std::string_view path =
        webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    // "/app.js?v=2" becomes "/app.js"; a path with neither character stays whole.
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos)
        path = path.substr(0, cut);

    auto served = serve_asset(assets, path);
    if (!served) {
        // %.*s prints exactly path.size() bytes, since a string_view need not end in a NUL.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %.*s", static_cast<int>(path.size()),
                                    path.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The asset's bytes move to the heap so the GBytes can point at them without a copy; the free
    // function deletes the vector when the body's last reference goes, which may be after serve
    // returns.
    auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
    GBytes* body = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        bytes);
    auto stream = base::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    auto response = base::GRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    // The stream keeps its own reference to the body, so ours is dropped here.
    g_bytes_unref(body);
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
    // The type as a header too, so that the page's fetch() sees it as it would from a server.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetTable& assets)
{
    // The table's address is the handler's data, with no destroy function, hence the rule that the
    // assets outlive the context; the const_cast only fits the gpointer parameter, and serve reads
    // the table as const.
    webkit_web_context_register_uri_scheme(context, page_scheme, &serve, const_cast<AssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

// A null view gives null without calling WebKit.
const char* top_address(WebKitWebView* view) { return view ? webkit_web_view_get_uri(view) : nullptr; }

}  // namespace vellomar::shell
