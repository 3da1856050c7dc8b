#include "shell/gtk/application.h"

#include "shell/gtk/dialog_plugin.h"
#include "shell/gtk/printing.h"
#include "shell/gtk/window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace vellomar::shell {

namespace {

std::filesystem::path executable_dir()
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

// What the builder collects, then what the application runs with; the builder hands it over
// whole, so the plug-ins' entries may keep its address.
struct Application::Impl {
    std::vector<PluginEntry> plugins;
    OpenerOptions opener_options;
    std::span<const ProgramRow> program;
    std::filesystem::path extensions_dir = executable_dir() / "webextensions";

    std::optional<AppContext> context;
    std::unique_ptr<Core> core;
    std::unique_ptr<MainWindow> window;
    GtkApplication* application = nullptr;

    ~Impl()
    {
        if (application)
            g_object_unref(application);
    }

    PluginEntry dialog_entry()
    {
        return {"dialog", [this](Core& core) -> Result<Plugin> {
                    return shell::dialog_plugin([this] { return window ? window->gtk_window() : nullptr; },
                                                [&core] { return core.scope(); },
                                                [this] {
                                                    return window ? window->dialog_context()
                                                                  : DialogContext{PageLanguage::English,
                                                                                  context ? context->product_name : ""};
                                                });
                }};
    }
};

// ---------------------------------------------------------------------------------------------
// Builder

Builder::Builder() : m_impl(std::make_unique<Application::Impl>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::opener_plugin(OpenerOptions options)
{
    m_impl->opener_options = options;
    m_impl->plugins.push_back(Core::opener_entry());
    return *this;
}

Builder& Builder::store_plugin()
{
    m_impl->plugins.push_back(Core::store_entry());
    return *this;
}

Builder& Builder::dialog_plugin()
{
    m_impl->plugins.push_back(m_impl->dialog_entry());
    return *this;
}

Builder& Builder::fs_plugin()
{
    m_impl->plugins.push_back(Core::fs_entry());
    return *this;
}

Builder& Builder::commands(std::span<const ProgramRow> rows)
{
    m_impl->program = rows;
    return *this;
}

Builder& Builder::web_extensions_dir(std::filesystem::path folder)
{
    m_impl->extensions_dir = std::move(folder);
    return *this;
}

std::vector<std::string> Builder::plugin_names() const
{
    std::vector<std::string> names;
    for (const PluginEntry& entry : m_impl->plugins)
        names.emplace_back(entry.name);
    return names;
}

Result<Application> Builder::build(AppContext context) &&
{
    Application::Impl& s = *m_impl;
    s.context.emplace(std::move(context));
    WindowSettings settings{
        .extensions_dir = s.extensions_dir,
        .automation =
            [] {
                const char* value = std::getenv(automation_variable);
                return value && std::string_view(value) == "1";
            }(),
        .open_links_in_system = s.opener_options.open_links_in_system,
        .prints = PrintDefaults::from_environment(),
    };

    if (!gtk_init_check(nullptr, nullptr))
        return failure("cannot open the display");
    g_set_prgname(std::string(config::program_name).c_str());
    g_set_application_name(std::string(s.context->product_name).c_str());

    auto main_window_open = [impl = &s] { return impl->window && impl->window->is_open(); };
    s.core = TRY(Core::create(s.context->core, s.plugins, s.program, main_window_open));
    s.window = std::make_unique<MainWindow>(*s.context, *s.core, std::move(settings));

    // One instance per session: a second start finds the first on the session bus, asks it to
    // raise its window (activate) and ends, so two processes never hold copies of the same
    // store. Without a session bus GApplication runs on as an instance of its own.
    s.application = gtk_application_new(std::string(s.context->core.identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    if (!s.application)
        return failure("cannot create the GTK application");
    g_signal_connect(s.application, "activate", G_CALLBACK(+[](GtkApplication* application, gpointer data) {
                         static_cast<MainWindow*>(data)->present(application);
                     }),
                     s.window.get());
    return Application(std::move(m_impl));
}

// ---------------------------------------------------------------------------------------------
// Application

Application::Application(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Application::Application(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() &&
{
    Impl& s = *m_impl;
    int status = g_application_run(G_APPLICATION(s.application), 0, nullptr);
    // The window is gone: write the stores, then end the process without waiting for command
    // tasks that may still be running (their answers have no page to go to).
    s.core->host().exit_all();
    s.core->runtime().stop();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace vellomar::shell
