#include "shell/gtk/window.h"

#include "shell/gtk/byte_channel.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/page_scripts.h"
#include "shell/gtk/script_bridge.h"
#include "shell/page_calls.h"
#include "shell/plugins/app_dirs.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace vellomar::shell {

MainWindow::MainWindow(const AppContext& context, Core& core, WindowSettings settings)
    : m_context(context), m_core(core), m_settings(std::move(settings))
{
}

void MainWindow::dispatch(CommandCall& call) { dispatch_page_call(m_core, top_address(m_view), call); }

WebKitWebContext* MainWindow::create_web_context()
{
    // The web view's storage (local storage above all) lives in the application data folder and
    // survives restarts; its cache folder in the user's cache folder holds nothing worth keeping.
    std::string_view identifier = m_context.core.identifier;
    std::filesystem::path data =
        plugins::app_data_dir(identifier).value_or(std::filesystem::path(g_get_user_data_dir()) / identifier);
    std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
    // Earlier versions let the HTTP cache keep peer answers there, each record with its request's
    // headers (the access key in clear) and replayed in place of asking the peer again: emptied at
    // every start, which also ends any record a crash left behind.
    std::error_code cleared;
    std::filesystem::remove_all(cache, cleared);
    if (cleared)
        std::cerr << ("Warning: the web view's cache folder " + cache.string()
                      + " was not emptied: " + cleared.message() + "\n");
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", (data / "webview").c_str(), "base-cache-directory",
                                        cache.c_str(), nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // No HTTP cache at all, in memory or on disk: the page's own files come from the binary, and
    // every peer answer must come from the peer.
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    webkit_web_context_set_web_extensions_directory(web_context, m_settings.extensions_dir.c_str());
    register_page_scheme(web_context, m_context.assets);

    if (m_settings.automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* self = static_cast<MainWindow*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, std::string(self->m_context.product_name).c_str());
                             webkit_application_info_set_version(info, 0, 1, 0);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*,
                                                             gpointer data) -> WebKitWebView* {
                                                  return static_cast<MainWindow*>(data)->m_view;
                                              }),
                                              data);
                         }),
                         this);
    }
    return web_context;
}

void MainWindow::follow_page_language(WebKitUserContentManager* content)
{
    g_signal_connect(content, (std::string("script-message-received::") + scripts::page_language_handler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                         JSCValue* value = webkit_javascript_result_get_js_value(result);
                         if (!jsc_value_is_string(value))
                             return;
                         char* lang = jsc_value_to_string(value);
                         static_cast<MainWindow*>(data)->m_language = page_language(lang);
                         g_free(lang);
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, scripts::page_language_handler,
                                                                         scripts::page_language_world);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(scripts::page_language, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, scripts::page_language_world,
                                         nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

WebKitWebView* MainWindow::create_view()
{
    WebKitWebContext* web_context = create_web_context();

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_script_bridge(content);
    follow_page_language(content);
    if (m_settings.open_links_in_system) {
        WebKitUserScript* script =
            webkit_user_script_new(scripts::opener_click, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
                                     "is-controlled-by-automation", m_settings.automation ? TRUE : FALSE, nullptr));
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

    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&MainWindow::on_web_process_ended), this);

    install_command_channel(view, [this](CommandCall& call) { dispatch(call); });
    install_byte_channel(view, m_core);
    handle_prints(view, m_settings.prints);
    // The page's alert, confirm and prompt are the application's dialogs, not a web page's.
    g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
                         auto* self = static_cast<MainWindow*>(data);
                         show_script_dialog(self->gtk_window(), dialog, self->dialog_context());
                         return TRUE;
                     }),
                     this);
    // window.close() from the page, or the WebDriver closing its window, closes the window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         if (auto* self = static_cast<MainWindow*>(data); self->m_window)
                             gtk_widget_destroy(self->m_window);
                     }),
                     this);
    return view;
}

// A web process that dies (killed, or out of memory) leaves the window without a page: the page is
// loaded again, unless it keeps dying at once, which a reload would only repeat.
void MainWindow::on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<MainWindow*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    const gint64 now = g_get_monotonic_time();
    self->m_quick_ends =
        self->m_last_end_us != 0 && now - self->m_last_end_us < 60 * G_USEC_PER_SEC ? self->m_quick_ends + 1 : 1;
    self->m_last_end_us = now;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "ended";
    if (self->m_quick_ends > 3) {
        g_printerr("The page's web process %s again; the page is not loaded again\n", why);
        return;
    }
    g_printerr("The page's web process %s; loading the page again\n", why);
    webkit_web_view_reload(view);
}

void MainWindow::set_icon()
{
    AssetTable icons(m_context.window_icon);
    const EmbeddedAsset* icon = icons.find("/32x32.png");
    if (!icon)
        return;
    auto bytes = decompress(*icon);
    if (!bytes)
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr)
        && gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            gtk_window_set_icon(GTK_WINDOW(m_window), pixbuf);
    }
    g_object_unref(loader);
}

void MainWindow::present(GtkApplication* application)
{
    if (m_window) {
        gtk_window_present(GTK_WINDOW(m_window));
        return;
    }
    m_view = create_view();

    m_window = gtk_application_window_new(application);
    const config::WindowConfig& config = m_context.main_window;
    gtk_window_set_title(GTK_WINDOW(m_window), std::string(config.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), config.width, config.height);
    gtk_widget_set_size_request(GTK_WIDGET(m_view), config.min_width, config.min_height);
    set_icon();
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<MainWindow*>(data);
                         self->m_open = false;
                         self->m_window = nullptr;
                         self->m_view = nullptr;
                     }),
                     this);
    gtk_widget_show_all(m_window);
    m_open = true;

    webkit_web_view_load_uri(m_view, (std::string(page_origin) + std::string(config.url)).c_str());
}

}  // namespace vellomar::shell
