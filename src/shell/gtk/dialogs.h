#pragma once

// The dialog plug-in's native dialogs (GTK): open files or a folder, save a file, and the
// question and message boxes. Each returns at once and answers the call when the user closes the
// dialog. Only the shell's GTK code includes this.

#include "shell/command_call.h"
#include "shell/plugins/dialog/dialog_options.h"
#include "shell/plugins/dialog/dialog_texts.h"
#include "shell/plugins/fs/fs_scope.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace vellomar::shell {

// What every dialog needs beside its options: the language the page shows, and the application's
// name, the title of a question the page gave none.
struct DialogContext {
    PageLanguage language = PageLanguage::English;
    std::string_view product;
};

// The chosen path (a list with `multiple`) or null when cancelled. What was chosen becomes
// readable by the page: a folder with everything below it, a file on its own. The save dialog
// opens in the user's pictures folder unless the page names a folder.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, plugins::FsScope* scope,
                      const DialogContext& context, AnswerChannel answer);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, plugins::FsScope* scope,
                      const DialogContext& context, AnswerChannel answer);

void show_message_dialog(GtkWindow* parent, Question question, const MessageDialogOptions& options,
                         const DialogContext& context, AnswerChannel answer);

// The page's alert, confirm and prompt (the web view's script-dialog signal) as dialogs of the
// application: titled with its name, buttons in the page's language. Answers the page when the
// user closes it.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const DialogContext& context);

}  // namespace vellomar::shell
