/*
 * Builds the "dialog" plug-in from one static table of rows. Each row pairs a command name with an
 * options reader and a function that shows the dialog. dialog_plugin wraps the three callbacks
 * into one shared, read-only DialogWindow and registers one command per row that runs that row
 * against it. The callbacks run at each call, so the parent window, scope and context are read
 * when a dialog opens, not when the plug-in is built.
 */
#include "shell/gtk/dialog_plugin.h"

#include "shell/command_rows.h"
#include "shell/gtk/dialogs.h"
#include "shell/plugins/dialog/dialog_options.h"

#include <memory>
#include <utility>
#include <vector>

namespace vellomar::shell {

namespace {

// What the dialogs ask at each call.
struct DialogWindow {
    std::function<GtkWindow*()> parent;
    // Passed straight to the file dialogs, which grant the chosen paths through it when it is not
    // null.
    std::function<plugins::FsScope*()> scope;
    std::function<DialogContext()> context;
};

using DialogRow = HereRow<const DialogWindow>;

// The options stand in the whole argument object; bytes read as an empty one.
template <auto read>
auto options(std::string_view command)
{
    // The command name is captured so that any argument error names the command, for example
    // "plugin:dialog|ask".
    return whole([command](const json::Value& args) { return read(command, args); });
}

// There is one instantiation per Question, so ask, confirm and message share this function and
// differ only in their buttons and answers.
template <Question question>
void show_question(const DialogWindow& window, const MessageDialogOptions& options, AnswerChannel answer)
{
    show_message_dialog(window.parent(), question, options, window.context(), std::move(answer));
}

const std::vector<DialogRow>& dialog_rows()
{
    using Window = const DialogWindow;
    // The table is static, so the references to rows kept by the registered commands stay valid.
    static const std::vector<DialogRow> rows = {
        here<Window>(
            "plugin:dialog|open",
            [](Window& window, const OpenDialogOptions& options, AnswerChannel answer) {
                show_open_dialog(window.parent(), options, window.scope(), window.context(), std::move(answer));
            },
            options<&open_dialog_options>("plugin:dialog|open")),
        here<Window>(
            "plugin:dialog|save",
            [](Window& window, const SaveDialogOptions& options, AnswerChannel answer) {
                show_save_dialog(window.parent(), options, window.scope(), window.context(), std::move(answer));
            },
            options<&save_dialog_options>("plugin:dialog|save")),
        here<Window>("plugin:dialog|ask", &show_question<Question::Ask>,
                     options<&message_dialog_options>("plugin:dialog|ask")),
        here<Window>("plugin:dialog|confirm", &show_question<Question::Confirm>,
                     options<&message_dialog_options>("plugin:dialog|confirm")),
        here<Window>("plugin:dialog|message", &show_question<Question::Message>,
                     options<&message_dialog_options>("plugin:dialog|message")),
    };
    return rows;
}

}  // namespace

Plugin dialog_plugin(std::function<GtkWindow*()> parent, std::function<plugins::FsScope*()> scope,
                     std::function<DialogContext()> context)
{
    Plugin plugin;
    plugin.name = "dialog";
    auto window =
        std::make_shared<const DialogWindow>(DialogWindow{std::move(parent), std::move(scope), std::move(context)});
    for (const DialogRow& row : dialog_rows())
        plugin.commands[std::string(plugin_command_name(row.name))] = [window, &row](CommandCall& call) {
            row.run(*window, call);
        };
    return plugin;
}

}  // namespace vellomar::shell
