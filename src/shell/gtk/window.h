#pragma once

// Window "main": a GTK window holding the one web view that shows the page, with the command
// bridge and the byte channel between them and the core.

#include "shell/app_context.h"
#include "shell/core.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/printing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>

namespace vellomar::shell {

struct WindowSettings {
    // Where the web process extension (the byte channel) is.
    std::filesystem::path extensions_dir;
    // Whether WebKit's WebDriver may drive the window.
    bool automation = false;
    // Whether the page gets the opener's click rule (links that open a new window, or are
    // clicked with Ctrl or Shift, go to the system's default handler).
    bool open_links_in_system = false;
    PrintDefaults prints;
};

class MainWindow {
public:
    // `context` and `core` must outlive the window.
    MainWindow(const AppContext& context, Core& core, WindowSettings settings);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and starts loading the page on the first call; raises the window on later
    // ones (a second start of the program asks for that).
    void present(GtkApplication* application);

    // Whether the window exists; asked from any thread.
    bool is_open() const { return m_open; }
    // Nothing while the window does not exist.
    GtkWindow* gtk_window() const { return m_window ? GTK_WINDOW(m_window) : nullptr; }
    // What the native dialogs need of the page: the language it shows (the document's `lang`, as
    // it last said), and the application's name. On the main thread.
    DialogContext dialog_context() const { return {m_language, m_context.product_name}; }

private:
    static void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
    WebKitWebContext* create_web_context();
    WebKitWebView* create_view();
    void set_icon();
    void follow_page_language(WebKitUserContentManager* content);
    // The page's calls: only the program's own page reaches the core.
    void dispatch(CommandCall& call);

    const AppContext& m_context;
    Core& m_core;
    WindowSettings m_settings;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::atomic<bool> m_open = false;
    PageLanguage m_language = PageLanguage::English;
    // The page's web process ends seen in a row, each within a minute of the one before.
    int m_quick_ends = 0;
    gint64 m_last_end_us = 0;
};

}  // namespace vellomar::shell
