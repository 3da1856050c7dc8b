#include "shell/application.h"

#include "base/gobject_ref.h"
#include "json/reader.h"
#include "json/writer.h"
#include "shell/dialog_options.h"
#include "shell/fs_plugin.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/page_scripts.h"
#include "shell/gtk/printing.h"
#include "shell/plugin_host.h"
#include "shell/plugins/app_dirs.h"
#include "shell/plugins/credential_store.h"
#include "shell/shell_app_handle.h"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

namespace vellomar::shell {

namespace {

// The page's origin. A scheme of our own, answered from the embedded table by the UI process:
// - WebKit treats the scheme as a secure context (we also register it as secure, so that this
//   does not rest on a default), so `navigator.clipboard` and the other secure-context features
//   work;
// - WebKit's mixed-content checker only applies to documents of an https origin, so requests from
//   this origin to plain-http hosts of the studio's network (the Kestrune server) are never
//   blocked as mixed content; they are ordinary CORS requests with the Origin
//   "vellomar://localhost";
// - local storage is keyed by scheme and host, so both stay fixed from one release to the next.
// The scheme must not be registered as "local": that breaks history navigation and same-origin
// fetches of the page.
constexpr const char* page_scheme = "vellomar";
constexpr const char* page_origin = "vellomar://localhost/";

// The name of the page's message handler: window.webkit.messageHandlers.vellomar.
constexpr const char* bridge_name = "vellomar";

// The byte channel between the web process extension and this process (see web_extension/).
constexpr const char* bytes_message = "vellomar.bytes";
constexpr const char* bytes_fd_reply = "vellomar.bytes.fd";
constexpr const char* bytes_done_reply = "vellomar.bytes.done";
constexpr const char* bytes_error_reply = "vellomar.bytes.error";

std::filesystem::path executable_dir()
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// Runs `work` on the main thread (at once when called there).
template <typename Work>
void on_main_thread(Work work)
{
    auto* boxed = new Work(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Work*>(data); });
}

// The reply of one script message, settled on the main thread whatever thread answers.
struct ScriptReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    ScriptReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c)))
    {
    }
    ~ScriptReply()
    {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    void send(const Answer& answer)
    {
        if (answer) {
            // The answer's compact JSON text; the page parses it.
            JSCValue* value = jsc_value_new_string(context, answer->c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
        }
    }
};

AnswerChannel channel_for(WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto pending = std::make_shared<ScriptReply>(reply, context);
    return AnswerChannel([pending](Answer answer) mutable {
        on_main_thread([pending = std::move(pending), answer = std::move(answer)]() { pending->send(answer); });
    });
}

}  // namespace

struct Builder::State {
    enum class Kind { Opener, Store, Dialog, Fs };
    std::vector<Kind> order;
    OpenerOptions opener_options;
    InvokeHandlerFactory handler_factory;
    std::filesystem::path extensions_dir = executable_dir() / "webextensions";

    Runtime runtime;
    std::unique_ptr<plugins::SecretCredentialStore> credentials;
    std::unique_ptr<StorePlugin> store;
    std::unique_ptr<plugins::FsScope> scope;
    std::unique_ptr<FsPlugin> fs;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<ShellAppHandle> handle;
    InvokeHandler handler;
    std::optional<AppContext> context;

    GtkApplication* application = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Read by command tasks on worker threads: whether window "main" exists.
    std::atomic<bool> window_open = false;
    bool automation = false;
    PrintDefaults print_defaults;

    ~State()
    {
        if (application)
            g_object_unref(application);
    }

    bool page_is_ours() const
    {
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        return uri && std::strncmp(uri, page_origin, std::strlen(page_origin)) == 0;
    }

    // ---- plug-ins ----

    Plugin opener_plugin();
    Plugin dialog_plugin();

    // ---- window ----

    void activate();
    WebKitWebContext* create_web_context();
    void set_window_icon();

    static void serve(WebKitURISchemeRequest* request, gpointer data);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data);
    void dispatch(CommandCall& call);
};

// ---------------------------------------------------------------------------------------------
// Serving the page

void Builder::State::serve(WebKitURISchemeRequest* request, gpointer data)
{
    auto* self = static_cast<State*>(data);
    // The path as the address carries it (still percent-encoded), without query or fragment.
    std::string_view path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos)
        path = path.substr(0, cut);

    auto served = serve_asset(self->context->assets, path);
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %.*s", static_cast<int>(path.size()), path.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
    GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
    auto stream = base::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    auto response = base::GRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    g_bytes_unref(body);
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
    // The type as a header too, so that the page's fetch() sees it as it would from a server.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---------------------------------------------------------------------------------------------
// The command bridge

void Builder::State::dispatch(CommandCall& call)
{
    if (!page_is_ours()) {
        // Only the program's own page gets anything: a page from elsewhere that the web view was
        // led to has no command at all.
        call.answer.reject("Command " + call.name + " not allowed for this page");
        return;
    }
    if (call.name.starts_with(plugin_prefix)) {
        host->call(call);
        return;
    }
    if (!handler || !handler(call))
        call.answer.reject(command_not_found(call.name));
}

gboolean Builder::State::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* self = static_cast<State*>(data);
    JSCContext* context = jsc_value_get_context(message);
    AnswerChannel answer = channel_for(reply, context);

    if (!jsc_value_is_object(message)) {
        answer.reject("The command bridge expects { cmd, args }");
        return TRUE;
    }
    auto cmd = base::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "cmd"));
    if (!jsc_value_is_string(cmd.get())) {
        answer.reject("The command bridge expects { cmd, args }");
        return TRUE;
    }
    char* name = jsc_value_to_string(cmd.get());
    CommandCall call{name, json::Value(json::Object{}), std::move(answer)};
    g_free(name);

    auto args = base::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    if (!jsc_value_is_undefined(args.get())) {
        if (jsc_value_is_array_buffer(args.get()) || jsc_value_is_typed_array(args.get())) {
            call.payload = RawBytes{};
        } else {
            char* text = jsc_value_to_json(args.get(), 0);
            auto parsed = json::parse(text ? text : "null");
            g_free(text);
            if (!parsed) {
                call.answer.reject("The command's arguments are not JSON: " + parsed.error());
                return TRUE;
            }
            call.payload = std::move(*parsed);
        }
    }
    self->dispatch(call);
    return TRUE;
}

// The byte channel: read_file answers a descriptor of the file (the web process reads it into the
// page's ArrayBuffer), write_file brings its bytes along. The scope check happens here, in this
// process, before any file is opened.
gboolean Builder::State::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto* self = static_cast<State*>(data);
    if (std::strcmp(webkit_user_message_get_name(message), bytes_message) != 0)
        return FALSE;
    auto pending = base::GRef<WebKitUserMessage>::share(message);
    auto reply_error = [](base::GRef<WebKitUserMessage> to, std::string text) {
        on_main_thread([to = std::move(to), text = std::move(text)] {
            webkit_user_message_send_reply(to.get(), webkit_user_message_new(bytes_error_reply, g_variant_new_string(text.c_str())));
        });
    };

    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssay)"))) {
        reply_error(pending, "The byte channel expects (command, arguments, bytes)");
        return TRUE;
    }
    const char* name = nullptr;
    const char* args_text = nullptr;
    g_variant_get_child(params, 0, "&s", &name);
    g_variant_get_child(params, 1, "&s", &args_text);
    std::string command = name;
    if (!self->page_is_ours()) {
        reply_error(pending, "Command " + command + " not allowed for this page");
        return TRUE;
    }
    if (!self->host->allows(command)) {
        reply_error(pending, command_not_allowed(command));
        return TRUE;
    }
    auto args = json::parse(args_text);
    if (!args) {
        reply_error(pending, "The command's arguments are not JSON: " + args.error());
        return TRUE;
    }

    FsPlugin* fs = self->fs.get();
    if (!fs) {
        reply_error(pending, command_not_found(command));
    } else if (command == "plugin:fs|read_file") {
        self->runtime.spawn([fs, pending, args = std::move(*args), reply_error]() mutable {
            auto fd = fs->open_for_reading(args);
            if (!fd) {
                reply_error(std::move(pending), fd.error());
                return;
            }
            int raw = fd->release();
            on_main_thread([pending = std::move(pending), raw] {
                GUnixFDList* list = g_unix_fd_list_new_from_array(&raw, 1);  // takes the descriptor
                webkit_user_message_send_reply(pending.get(), webkit_user_message_new_with_fd_list(bytes_fd_reply, nullptr, list));
                g_object_unref(list);
            });
        });
    } else if (command == "plugin:fs|write_file") {
        GVariant* bytes = g_variant_get_child_value(params, 2);
        gsize size = 0;
        const void* data_ptr = g_variant_get_fixed_array(bytes, &size, 1);
        auto copy = std::make_shared<std::vector<std::byte>>(static_cast<const std::byte*>(data_ptr),
            static_cast<const std::byte*>(data_ptr) + size);
        g_variant_unref(bytes);
        self->runtime.spawn([fs, pending, args = std::move(*args), copy, reply_error]() mutable {
            auto written = fs->write(args, *copy);
            if (!written) {
                reply_error(std::move(pending), written.error());
                return;
            }
            on_main_thread([pending = std::move(pending)] {
                webkit_user_message_send_reply(pending.get(), webkit_user_message_new(bytes_done_reply, nullptr));
            });
        });
    } else {
        reply_error(pending, command_not_found(command));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Opener

Plugin Builder::State::opener_plugin()
{
    Plugin plugin;
    plugin.name = "opener";
    plugin.commands["open_url"] = [this](CommandCall& call) {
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
        char* scheme = g_uri_parse_scheme(address.c_str());
        bool allowed = false;
        if (scheme) {
            std::string lower(scheme);
            for (char& c : lower)
                c = static_cast<char>(g_ascii_tolower(c));
            for (std::string_view known : context->capability.opener_schemes)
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

// ---------------------------------------------------------------------------------------------
// Dialogs

Plugin Builder::State::dialog_plugin()
{
    Plugin plugin;
    plugin.name = "dialog";
    auto arguments = [](const CommandCall& call) -> const json::Value& {
        static const json::Value empty = json::Object{};
        const json::Value* args = std::get_if<json::Value>(&call.payload);
        return args ? *args : empty;
    };
    plugin.commands["open"] = [this, arguments](CommandCall& call) {
        auto options = open_dialog_options(call.name, arguments(call));
        if (!options)
            return call.answer.reject(options.error());
        show_open_dialog(GTK_WINDOW(window), *options, scope.get(), std::move(call.answer));
    };
    plugin.commands["save"] = [this, arguments](CommandCall& call) {
        auto options = save_dialog_options(call.name, arguments(call));
        if (!options)
            return call.answer.reject(options.error());
        show_save_dialog(GTK_WINDOW(window), *options, scope.get(), std::move(call.answer));
    };
    for (auto [name, question] : {std::pair{"ask", Question::Ask}, std::pair{"confirm", Question::Confirm},
             std::pair{"message", Question::Message}}) {
        plugin.commands[name] = [this, arguments, question](CommandCall& call) {
            auto options = message_dialog_options(call.name, arguments(call));
            if (!options)
                return call.answer.reject(options.error());
            show_message_dialog(GTK_WINDOW(window), question, *options, std::move(call.answer));
        };
    }
    return plugin;
}

// ---------------------------------------------------------------------------------------------
// The window

WebKitWebContext* Builder::State::create_web_context()
{
    // The web view's storage (local storage above all) lives in the application data folder and
    // survives restarts; its cache in the user's cache folder.
    std::filesystem::path data = plugins::app_data_dir(context->identifier).value_or(std::filesystem::path(g_get_user_data_dir()) / context->identifier);
    std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / context->identifier;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", (data / "webview").c_str(),
        "base-cache-directory", (cache / "webview").c_str(), nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    webkit_web_context_set_web_extensions_directory(web_context, extensions_dir.c_str());
    webkit_web_context_register_uri_scheme(web_context, page_scheme, &State::serve, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);

    if (automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
            auto* self = static_cast<State*>(data);
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, std::string(self->context->product_name).c_str());
            webkit_application_info_set_version(info, 0, 1, 0);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                return static_cast<State*>(data)->view;
            }),
                data);
        }),
            this);
    }
    return web_context;
}

void Builder::State::set_window_icon()
{
    AssetTable icons(context->window_icon);
    const EmbeddedAsset* icon = icons.find("/32x32.png");
    if (!icon)
        return;
    auto bytes = decompress(*icon);
    if (!bytes)
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    }
    g_object_unref(loader);
}

void Builder::State::activate()
{
    if (window) {
        gtk_window_present(GTK_WINDOW(window));
        return;
    }
    WebKitWebContext* web_context = create_web_context();

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + bridge_name).c_str(),
        G_CALLBACK(&State::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_name, nullptr);
    if (opener_options.open_links_in_system) {
        WebKitUserScript* script = webkit_user_script_new(scripts::opener_click, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_unref(web_context);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // The page writes texts to the clipboard from its buttons (a gallery's link); WebKit refuses
    // that outside a user gesture it recognises unless this is on.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Composited (GL) rendering costs this page more than it gives: measured on a machine without
    // a GPU, first paint came 0.4 s later and the web process took 90 MB more with it. The page is
    // forms and picture grids, which the software path draws well.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // Clicks and the context menu never reload the page, lead away from it or open a window.
    keep_navigation_in_page(view, page_origin);
    use_application_context_menu(view);

    // Files dropped on the window are taken by the shell and go nowhere: the web view would
    // otherwise navigate away from the page to the dropped file.
    gtk_drag_dest_unset(GTK_WIDGET(view));

    g_signal_connect(view, "user-message-received", G_CALLBACK(&State::on_user_message), this);
    handle_prints(view, print_defaults);
    // window.close() from the page, or the WebDriver closing its window, closes the window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        if (auto* self = static_cast<State*>(data); self->window)
            gtk_widget_destroy(self->window);
    }),
        this);

    window = gtk_application_window_new(application);
    const config::WindowConfig& config = context->main_window;
    gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
    set_window_icon();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->window_open = false;
        self->window = nullptr;
        self->view = nullptr;
    }),
        this);
    gtk_widget_show_all(window);
    window_open = true;

    webkit_web_view_load_uri(view, (std::string(page_origin) + std::string(config.url)).c_str());
}

// ---------------------------------------------------------------------------------------------
// Builder and application

Builder::Builder() : m_state(std::make_unique<State>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::opener_plugin(OpenerOptions options)
{
    m_state->opener_options = options;
    m_state->order.push_back(State::Kind::Opener);
    return *this;
}

Builder& Builder::store_plugin()
{
    m_state->order.push_back(State::Kind::Store);
    return *this;
}

Builder& Builder::dialog_plugin()
{
    m_state->order.push_back(State::Kind::Dialog);
    return *this;
}

Builder& Builder::fs_plugin()
{
    m_state->order.push_back(State::Kind::Fs);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandlerFactory factory)
{
    m_state->handler_factory = std::move(factory);
    return *this;
}

Builder& Builder::web_extensions_dir(std::filesystem::path folder)
{
    m_state->extensions_dir = std::move(folder);
    return *this;
}

std::vector<std::string> Builder::plugin_names() const
{
    std::vector<std::string> names;
    for (auto kind : m_state->order) {
        switch (kind) {
        case State::Kind::Opener: names.emplace_back("opener"); break;
        case State::Kind::Store: names.emplace_back("store"); break;
        case State::Kind::Dialog: names.emplace_back("dialog"); break;
        case State::Kind::Fs: names.emplace_back("fs"); break;
        }
    }
    return names;
}

std::expected<Application, std::string> Builder::build(AppContext context) &&
{
    State& s = *m_state;
    s.context.emplace(std::move(context));
    s.automation = [] {
        const char* value = std::getenv(automation_variable);
        return value && std::string_view(value) == "1";
    }();
    s.print_defaults = PrintDefaults::from_environment();

    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    g_set_prgname(std::string(config::program_name).c_str());
    g_set_application_name(std::string(s.context->product_name).c_str());

    s.store = std::make_unique<StorePlugin>(plugins::app_data_dir(s.context->identifier));
    s.host = std::make_unique<PluginHost>(s.context->capability.plugin_commands);
    for (auto kind : s.order) {
        switch (kind) {
        case State::Kind::Opener:
            s.host->add(s.opener_plugin());
            break;
        case State::Kind::Store:
            s.host->add(s.store->plugin());
            break;
        case State::Kind::Dialog:
            s.host->add(s.dialog_plugin());
            break;
        case State::Kind::Fs: {
            auto scope = plugins::FsScope::from_patterns(s.context->capability.fs_scope,
                plugins::BaseDirs::from_system(s.context->identifier));
            if (!scope)
                return std::unexpected("plug-in fs failed to start: " + scope.error());
            s.scope = std::move(*scope);
            s.fs = std::make_unique<FsPlugin>(*s.scope, s.runtime);
            s.host->add(s.fs->plugin());
            break;
        }
        }
    }
    if (auto started = s.host->start_all(); !started)
        return std::unexpected(started.error());

    s.credentials = std::make_unique<plugins::SecretCredentialStore>(s.context->identifier);
    s.handle = std::make_unique<ShellAppHandle>(s.context->identifier, *s.store, *s.credentials, s.runtime, [state = &s]() -> plugins::FsScope* {
        // Folders are added through the window "main": none while it does not exist.
        return state->window_open ? state->scope.get() : nullptr;
    });
    if (s.handler_factory)
        s.handler = s.handler_factory(s.runtime, *s.handle);

    // One instance per session: a second start finds the first on the session bus, asks it to
    // raise its window (activate) and ends, so two processes never hold copies of the same
    // store. Without a session bus GApplication runs on as an instance of its own.
    s.application = gtk_application_new(std::string(s.context->identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    if (!s.application)
        return std::unexpected(std::string("cannot create the GTK application"));
    g_signal_connect(s.application, "activate", G_CALLBACK(+[](GtkApplication*, gpointer data) {
        static_cast<State*>(data)->activate();
    }),
        &s);
    return Application(std::move(m_state));
}

Application::Application(std::unique_ptr<Builder::State> state) : m_state(std::move(state)) {}
Application::Application(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() &&
{
    Builder::State& s = *m_state;
    int status = g_application_run(G_APPLICATION(s.application), 0, nullptr);
    // The window is gone: write the stores, then end the process without waiting for command
    // tasks that may still be running (their answers have no page to go to).
    s.host->exit_all();
    s.runtime.stop();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace vellomar::shell
