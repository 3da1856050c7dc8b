#pragma once

#include <glib.h>

#include <utility>

namespace vellomar::shell {

// Runs `work` on the main thread (at once when called there). GTK and WebKit objects are touched
// only there, whichever thread finished the work they wait for.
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

}  // namespace vellomar::shell
