/*
 * Starts the program: it routes the imaging library's messages, sets up the shell's builder with
 * its plug-ins and command table, builds the application context on a thread of its own, then
 * builds and runs the application. The context thread writes into an optional on
 * create_app_context's stack, and that optional is read only after the join. Every start-up
 * failure goes through fatal or the thread's own handlers, which print to stderr and end the
 * process with fatal_exit_code.
 */
#include "app/startup.h"

#include "app/command_table.h"
#include "imaging/library_messages.h"
#include "shell/app_context.h"
#include "shell/gtk/application.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

namespace vellomar::app {

namespace {

// 8 × 1024 × 1024 = 8388608 bytes, given to pthread_attr_setstacksize as a byte count.
constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& text)
{
    std::cerr << "fatal: " << text << "\n" << std::flush;
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers, so stderr and every C stream are flushed just
    // before.
    std::_Exit(fatal_exit_code);
}

// The body of the context thread: fills the slot with the context, nothing else.
void* app_context_thread_main(void* slot)
{
    try {
        // The slot is create_app_context's local optional; it stays alive because that function
        // joins this thread before it returns.
        static_cast<std::optional<shell::AppContext>*>(slot)->emplace(shell::build_app_context());
    } catch (const std::exception& e) {
        std::cerr << "thread 'create-app-context' failed: " << e.what() << "\n"
                  << "failed to create the generated application context\n"
                  << std::flush;
        // An exception cannot leave a pthread start routine, so it is reported here and the
        // process ends at once.
        std::_Exit(fatal_exit_code);
    } catch (...) {
        std::cerr << "failed to create the generated application context\n" << std::flush;
        std::_Exit(fatal_exit_code);
    }
    return slot;
}

shell::AppContext create_app_context()
{
    std::optional<shell::AppContext> slot;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // pthread functions return the error number rather than setting errno, which is why strerror
    // takes `error`.
    if (int error = pthread_attr_setstacksize(&attributes, context_thread_stack); error != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_t thread;
    if (int error = pthread_create(&thread, &attributes, &app_context_thread_main, &slot); error != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_attr_destroy(&attributes);
    // "create-app-ctx" is 14 characters, within Linux's 15-character limit for thread names; a
    // failure here is ignored.
    pthread_setname_np(thread, "create-app-ctx");
    pthread_join(thread, nullptr);
    // An empty slot after the join ends the process the same way the thread's handlers do.
    if (!slot)
        fatal("failed to create the generated application context");
    return std::move(*slot);
}

}  // namespace

shell::Builder configure_shell()
{
    shell::Builder builder;
    builder.opener_plugin({.open_links_in_system = true})
        .store_plugin()
        .dialog_plugin()
        .fs_plugin()
        .commands(app_command_table());
    return builder;
}

void run()
{
    // This is the first step of start-up, so it is in place before the builder and the context are
    // made.
    imaging::route_library_messages(imaging::LibraryMessages::Debug);
    shell::Builder builder = configure_shell();
    shell::AppContext context = create_app_context();

    // The builder is consumed here; a failed build carries error text, which fatal prints after
    // its prefix.
    auto application = std::move(builder).build(std::move(context));
    if (!application)
        fatal("error while running the application: " + application.error());
    std::move(*application).run();
}

// run is declared [[noreturn]], so control never reaches the end of this function.
int app_main() { run(); }

}  // namespace vellomar::app
