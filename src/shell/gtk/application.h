#pragma once

// The window shell: a GTK window holding one WebKit web view that shows the embedded page, with
// the command bridge between them, over the toolkit-free core. No GTK type appears here, so
// start-up code stays toolkit-free.

#include "base/result.h"
#include "shell/app_context.h"
#include "shell/core.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vellomar::shell {

struct OpenerOptions {
    // Links clicked in the page that open a new window, or are clicked with Ctrl or Shift, go to
    // the system's default handler when their scheme is one the opener allows.
    bool open_links_in_system = false;
};

class Builder;

class Application {
public:
    Application(Application&&) noexcept;
    ~Application();

    // Runs the event loop on this thread until the last window closes, runs the plug-ins' exit
    // steps (the changed stores are written) and ends the process with the loop's status.
    [[noreturn]] void run() &&;

private:
    friend class Builder;
    struct Impl;
    explicit Application(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Collects the plug-ins (started in the order of registration) and the program's commands, then
// builds the application from a context.
class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;

    Builder& opener_plugin(OpenerOptions options);
    Builder& store_plugin();
    Builder& dialog_plugin();
    Builder& fs_plugin();
    // The program's own commands; the rows must outlive the application.
    Builder& commands(std::span<const ProgramRow> rows);

    // Where the web process extension (the byte channel) is; by default the folder
    // "webextensions" beside the executable.
    Builder& web_extensions_dir(std::filesystem::path folder);

    // The plug-ins' names in registration order.
    std::vector<std::string> plugin_names() const;

    // Starts the plug-ins and creates the application with its window "main".
    Result<Application> build(AppContext context) &&;

private:
    std::unique_ptr<Application::Impl> m_impl;
};

// The environment variable that lets WebKit's WebDriver drive the window; only tests set it.
inline constexpr const char* automation_variable = "VELLOMAR_AUTOMATION";

}  // namespace vellomar::shell
