#pragma once

// The dialog plug-in's native dialogs (GTK): open files or a folder, save a file, and the
// question and message boxes. Each returns at once and answers the call when the user closes the
// dialog. Only the shell's GTK code includes this.

#include "shell/command_call.h"
#include "shell/plugins/dialog/dialog_options.h"
#include "shell/plugins/fs/fs_scope.h"

#include <gtk/gtk.h>

namespace vellomar::shell {

// The chosen path (a list with `multiple`) or null when cancelled. What was chosen becomes
// readable by the page: a folder with everything below it, a file on its own.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, plugins::FsScope* scope,
                      AnswerChannel answer);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, plugins::FsScope* scope,
                      AnswerChannel answer);

enum class Question {
    Ask,      // Yes / No: true or false
    Confirm,  // OK / Cancel: true or false
    Message,  // OK: null
};
void show_message_dialog(GtkWindow* parent, Question question, const MessageDialogOptions& options,
                         AnswerChannel answer);

}  // namespace vellomar::shell
