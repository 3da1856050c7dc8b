// The web process side of the command bridge. The extension wraps the top document's
// `window.webkit.messageHandlers.vellomar.postMessage` so that every command of the page goes to
// the application as a user message of this page, sent only while the top document is the
// program's own page. Messages that reach the script-message handler directly can only come from
// frames without the wrapper (frames inside the page, of any origin), and the application refuses
// them all.
//
// WebKit's script messages carry only JSON-like values (an ArrayBuffer arrives as an empty
// object), so the byte commands "plugin:fs|read_file" and "plugin:fs|write_file" bring their bytes
// along. For a read the application checks the scope and answers with a descriptor of the file,
// which is read here straight into the page's ArrayBuffer: the bytes are read once and never
// copied between processes.
//
// It refuses every redirect of the page's requests to peers, and it tells the application, with
// each context menu, which language the page shows (the document's `lang`), so that the menu's
// entries speak it.

#include "shell/web_extension/array_buffer_read.h"
#include "shell/web_extension/messages.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace byte_channel = vellomar::shell::byte_channel;
using vellomar::shell::web_extension::read_into_array_buffer;

// Evaluates to a function that installs the wrapper, given the native sender.
constexpr const char* wrapper_script = R"JS(
(function (send) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.vellomar;
  if (!handler) return;
  // The wrapper goes on the handlers' prototype: the handler object itself is a wrapper that the
  // garbage collector may drop and make anew, losing anything set on it.
  const prototype = Object.getPrototypeOf(handler);
  const stringify = JSON.stringify;
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  Object.defineProperty(prototype, "postMessage", {
    configurable: false,
    writable: false,
    value: function postMessage(message) {
      return new Promise((resolve, reject) => {
        const fail = (text) => reject(new Error(text));
        if (!message || typeof message !== "object" || typeof message.cmd !== "string") {
          fail("The command bridge expects { cmd, args }");
          return;
        }
        const args = message.args;
        let text = "{}";
        let bytes = isBytes(message.data) ? message.data : undefined;
        if (isBytes(args)) {
          // Bytes in place of the arguments: the command says what it expected.
          text = "";
          bytes = undefined;
        } else if (args !== undefined) {
          try {
            text = stringify(args) ?? "null";
          } catch (error) {
            fail("The command's arguments are not JSON: " + (error && error.message));
            return;
          }
        }
        send(message.cmd, text, bytes, resolve, fail);
      });
    },
  });
})
)JS";

struct Pending {
    JSCContext* context;
    JSCValue* resolve;
    JSCValue* reject;

    ~Pending()
    {
        g_object_unref(resolve);
        g_object_unref(reject);
        g_object_unref(context);
    }
};

void call_with(JSCValue* function, JSCValue* argument)
{
    JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
}

void reject_with(Pending& pending, const std::string& text)
{
    JSCValue* value = jsc_value_new_string(pending.context, text.c_str());
    call_with(pending.reject, value);
    g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        reject_with(*pending, error ? error->message : "The application did not answer");
        g_clear_error(&error);
        return;
    }
    const char* name = webkit_user_message_get_name(reply);
    GVariant* params = webkit_user_message_get_parameters(reply);
    if (std::strcmp(name, byte_channel::error_reply) == 0) {
        const char* text =
            params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING) ? g_variant_get_string(params, nullptr) : "";
        reject_with(*pending, text);
    } else if (std::strcmp(name, byte_channel::json_reply) == 0) {
        const char* text =
            params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING) ? g_variant_get_string(params, nullptr) : "";
        JSCValue* value = jsc_value_new_string(pending->context, text);
        call_with(pending->resolve, value);
        g_object_unref(value);
    } else if (std::strcmp(name, byte_channel::fd_reply) == 0) {
        GUnixFDList* list = webkit_user_message_get_fd_list(reply);
        int fd = list ? g_unix_fd_list_get(list, 0, nullptr) : -1;  // a duplicate we own
        std::string failure = "no file was handed over";
        JSCValue* buffer = fd >= 0 ? read_into_array_buffer(pending->context, fd, failure) : nullptr;
        if (fd >= 0)
            close(fd);
        if (buffer) {
            call_with(pending->resolve, buffer);
            g_object_unref(buffer);
        } else {
            reject_with(*pending, "cannot read the file: " + failure);
        }
    } else {
        JSCValue* null = jsc_value_new_null(pending->context);
        call_with(pending->resolve, null);
        g_object_unref(null);
    }
    g_object_unref(reply);
}

bool is_byte_command(std::string_view command)
{
    return command == "plugin:fs|read_file" || command == "plugin:fs|write_file";
}

// Whether the window's top document is the program's own page, now, as the command is sent.
bool shows_page(WebKitWebPage* page)
{
    const char* uri = webkit_web_page_get_uri(page);
    return uri && std::strncmp(uri, vellomar::shell::page_origin, std::strlen(vellomar::shell::page_origin)) == 0;
}

// send(command, argsJson, bytes, resolve, reject); argsJson is empty when the page sent bytes in
// place of the arguments.
void send_command(GPtrArray* arguments, gpointer page)
{
    if (arguments->len < 5)
        return;
    auto* command = static_cast<JSCValue*>(arguments->pdata[0]);
    auto* args = static_cast<JSCValue*>(arguments->pdata[1]);
    auto* bytes = static_cast<JSCValue*>(arguments->pdata[2]);
    auto* pending =
        new Pending{JSC_CONTEXT(g_object_ref(jsc_value_get_context(command))),
                    JSC_VALUE(g_object_ref(arguments->pdata[3])), JSC_VALUE(g_object_ref(arguments->pdata[4]))};
    if (!shows_page(WEBKIT_WEB_PAGE(page))) {
        reject_with(*pending, byte_channel::foreign_frame_refusal);
        delete pending;
        return;
    }

    char* command_text = jsc_value_to_string(command);
    char* args_text = jsc_value_to_string(args);
    GVariant* params = nullptr;
    const char* name = nullptr;
    if (is_byte_command(command_text)) {
        gsize size = 0;
        const void* data = nullptr;
        if (jsc_value_is_array_buffer(bytes))
            data = jsc_value_array_buffer_get_data(bytes, &size);
        else if (jsc_value_is_typed_array(bytes))
            data = jsc_value_typed_array_get_data(bytes, &size);
        if (jsc_value_is_typed_array(bytes))
            size = jsc_value_typed_array_get_size(bytes);
        GVariant* payload = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data ? data : "", data ? size : 0, 1);
        params = g_variant_new("(ss@ay)", command_text, args_text[0] ? args_text : "{}", payload);
        name = byte_channel::request;
    } else {
        params = g_variant_new("(ssb)", command_text, args_text, args_text[0] == '\0');
        name = byte_channel::call;
    }
    g_free(command_text);
    g_free(args_text);
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), webkit_user_message_new(name, params), nullptr,
                                         on_reply, pending);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    // Only the top document of the window gets the wrapper; frames inside it keep the bare handler,
    // which the application refuses. Whether the top document is the program's own page is checked
    // as each command is sent, and again by the application.
    if (!webkit_frame_is_main_frame(frame))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* install = jsc_context_evaluate(context, wrapper_script, -1);
    JSCValue* send =
        jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(send_command), page, nullptr, G_TYPE_NONE);
    if (jsc_value_is_function(install))
        call_with(install, send);
    g_object_unref(send);
    g_object_unref(install);
    g_object_unref(context);
}

// A property of a script object, or nothing; the value is owned by the caller.
JSCValue* property(JSCValue* object, const char* name)
{
    if (!object || !jsc_value_is_object(object))
        return nullptr;
    return jsc_value_object_get_property(object, name);
}

// The `lang` of the document the click was in, read in a script world of our own, where the
// page's scripts cannot change what the DOM answers.
gboolean on_context_menu(WebKitWebPage*, WebKitContextMenu* menu, WebKitWebHitTestResult* hit, gpointer)
{
    static WebKitScriptWorld* world = webkit_script_world_new();
    JSCValue* node = webkit_web_hit_test_result_get_js_node(hit, world);
    JSCValue* document = property(node, "ownerDocument");
    JSCValue* root = property(document && jsc_value_is_object(document) ? document : node, "documentElement");
    JSCValue* lang = property(root, "lang");
    if (lang && jsc_value_is_string(lang)) {
        char* text = jsc_value_to_string(lang);
        webkit_context_menu_set_user_data(menu, g_variant_new_string(text));
        g_free(text);
    }
    for (JSCValue* value : {lang, root, document, node}) {
        if (value)
            g_object_unref(value);
    }
    return FALSE;
}

// The page's requests to peers never follow a redirect: an upload (XMLHttpRequest, which follows
// one by itself) would take the access key and the original to whatever address the peer named.
// Refused here, before the redirected request is sent; the page sees a failed request.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer)
{
    if (!redirected || !shows_page(page))
        return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    return uri && (std::strncmp(uri, "http://", 7) == 0 || std::strncmp(uri, "https://", 8) == 0);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                         g_signal_connect(page, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
                         g_signal_connect(page, "send-request", G_CALLBACK(&on_send_request), nullptr);
                     }),
                     nullptr);
}
