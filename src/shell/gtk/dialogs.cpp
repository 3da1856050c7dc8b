/*
 * Shows the native dialogs the page asks for, and answers with JSON text once the user responds. A
 * file dialog carries its answer channel and flags to on_file_dialog_response in a heap
 * FileDialog. That handler owns and frees it, grants the choice in the scope, and resolves null,
 * one quoted path or a list. Message dialogs and the page's script dialogs share question_dialog
 * for their buttons and is_yes to read the response. Each keeps its pending state on the heap,
 * freed by the signal's destroy notifier. No dialog blocks; everything after the choice happens in
 * the response handler.
 */
#include "shell/gtk/dialogs.h"

#include "json/writer.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellomar::shell {

namespace {

// Used for multiple selections, for example ["/a.jpg","/b.jpg"].
std::string json_list(const std::vector<std::string>& items)
{
    json::Array list;
    for (const auto& item : items)
        list.emplace_back(item);
    return json::to_compact(json::Value(std::move(list)));
}

// Holds what the response handler still needs after the dialog closes. directory chooses between
// allow_folder and allow_file when granting the choice.
struct FileDialog {
    AnswerChannel answer;
    plugins::FsScope* scope = nullptr;
    bool multiple = false;
    bool directory = false;
    bool save = false;
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters)
{
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

void on_file_dialog_response(GtkNativeDialog* native, gint response, gpointer data)
{
    // From here the handler owns the FileDialog, so it is freed on every return. The native dialog
    // is unreferenced on both paths as well.
    std::unique_ptr<FileDialog> dialog(static_cast<FileDialog*>(data));
    // Cancel, closing the window or any other response answers null.
    if (response != GTK_RESPONSE_ACCEPT) {
        dialog->answer.resolve("null");
        g_object_unref(native);
        return;
    }
    std::vector<std::string> chosen;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    // Each file name is newly allocated; it is copied into chosen and then freed, and the list is
    // freed after the loop.
    for (GSList* item = names; item; item = item->next) {
        chosen.emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    g_object_unref(native);

    // What the user picked becomes readable by the page: a folder with everything below it, a file
    // on its own.
    if (dialog->scope) {
        for (const auto& path : chosen) {
            // A save dialog never sets directory, so a saved path is always granted as a single
            // file.
            auto allowed = dialog->directory ? dialog->scope->allow_folder(path) : dialog->scope->allow_file(path);
            // A failed grant is only logged; the path is still returned to the page.
            if (!allowed)
                std::cerr << ("Warning: Could not grant filesystem access to " + path + ": " + allowed.error() + "\n");
        }
    }
    // A single choice gives one JSON string. With multiple set, even one path comes back as a
    // list.
    if (chosen.empty())
        dialog->answer.resolve("null");
    else if (dialog->multiple)
        dialog->answer.resolve(json_list(chosen));
    else
        dialog->answer.resolve(json::quote(chosen.front()));
}

void show_file_dialog(GtkWindow* parent, std::unique_ptr<FileDialog> dialog, const std::optional<std::string>& title,
                      const std::optional<std::string>& default_path, const std::vector<FileFilter>& filters,
                      const DialogContext& context)
{
    // save is tested first, so it decides the chooser even if directory were set.
    const FileDialogKind kind = dialog->save        ? FileDialogKind::Save
                                : dialog->directory ? FileDialogKind::Folder
                                                    : FileDialogKind::Open;
    const GtkFileChooserAction action = kind == FileDialogKind::Save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : kind == FileDialogKind::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
    const FileDialogTexts texts = file_dialog_texts(kind, title, context.language);
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(texts.title.c_str(), parent, action, std::string(texts.accept).c_str(),
                                    std::string(texts.cancel).c_str());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // Multiple selection is offered only when opening; a save chooser picks one name.
    gtk_file_chooser_set_select_multiple(chooser, dialog->multiple && !dialog->save);
    if (dialog->save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, filters);
    if (dialog->save) {
        // The save dialog starts where save_dialog_start decides, from the default path, the
        // Pictures folder (an empty path when the system has none) and the home folder.
        const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
        const SaveStart start =
            save_dialog_start(default_path, pictures ? std::filesystem::path(pictures) : std::filesystem::path(),
                              g_get_home_dir());
        gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
        if (!start.name.empty())
            gtk_file_chooser_set_current_name(chooser, start.name.c_str());
    } else if (default_path && !default_path->empty()) {
        // Outside saving, an existing directory opens the chooser inside it. Anything else,
        // including a missing path, is preselected as a file. The error_code form of is_directory
        // returns false instead of throwing.
        std::filesystem::path path(*default_path);
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        else
            gtk_file_chooser_set_filename(chooser, path.c_str());
    }
    // Ownership of the FileDialog passes to the response handler through the signal data.
    g_signal_connect(native, "response", G_CALLBACK(on_file_dialog_response), dialog.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Cancel, and any value the switch does not list, map to GTK_RESPONSE_CANCEL, which is_yes reads
// as no.
GtkResponseType response_of(Reply reply)
{
    switch (reply) {
    case Reply::Yes: return GTK_RESPONSE_YES;
    case Reply::No: return GTK_RESPONSE_NO;
    case Reply::Ok: return GTK_RESPONSE_OK;
    case Reply::Cancel: break;
    }
    return GTK_RESPONSE_CANCEL;
}

// A message box with the question's buttons in the page's language, the last one the default.
GtkWidget* question_dialog(GtkWindow* parent, GtkMessageType type, Question question, const char* message,
                           const std::string& title, PageLanguage language)
{
    // The "%s" format shows a "%" in the page's message as it is, instead of reading it as a
    // format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", message);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The loop leaves the last button's response as the default; with buttons No then Yes, Yes
    // becomes the default. With no buttons, the default stays GTK_RESPONSE_OK.
    GtkResponseType last = GTK_RESPONSE_OK;
    for (const DialogButton& button : question_buttons(question, language)) {
        last = response_of(button.reply);
        gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(button.label).c_str(), last);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), last);
    return dialog;
}

// Both affirmative responses count, so a question answers true whether its button is Yes or Ok.
bool is_yes(gint response) { return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK; }

}  // namespace

void show_message_dialog(GtkWindow* parent, Question question, const MessageDialogOptions& options,
                         const DialogContext& context, AnswerChannel answer)
{
    GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                          : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                               : GTK_MESSAGE_INFO;
    // Without a title, the product name from the context is used.
    GtkWidget* dialog = question_dialog(parent, type, question, options.message.c_str(),
                                        options.title.value_or(std::string(context.product)), context.language);
    struct Pending {
        AnswerChannel answer;
        Question question;
    };
    // The destroy notifier frees this when destroying the dialog disconnects the handler, so the
    // handler itself only destroys the widget.
    auto* pending = new Pending{std::move(answer), question};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // message resolves null whatever is pressed. ask and confirm resolve true only for Yes
            // or Ok, and false for No, Cancel or a window closed from its frame.
            pending->answer.resolve(pending->question == Question::Message ? "null"
                                    : is_yes(response)                     ? "true"
                                                                           : "false");
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* script, const DialogContext& context)
{
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    // Alerts get the info icon and the Message buttons. Confirm, prompt and before-unload
    // questions get the Confirm buttons.
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* dialog =
        question_dialog(parent, alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                        alert ? Question::Message : Question::Confirm, webkit_script_dialog_get_message(script),
                        std::string(context.product), context.language);
    GtkWidget* entry = nullptr;
    // Only a prompt gets an entry, prefilled with the page's default text; Enter in it activates
    // the default button.
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry, FALSE, FALSE,
                         0);
        gtk_widget_show(entry);
    }
    // The page waits for the answer while the dialog is open; WebKit keeps it until it is closed.
    struct Pending {
        WebKitScriptDialog* script;
        GtkWidget* entry;
    };
    // The script dialog is referenced until it is answered. The entry belongs to the message
    // dialog and lives as long as the message dialog does.
    auto* pending = new Pending{webkit_script_dialog_ref(script), entry};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // Taking the pointer marks the dialog as answered. The destroy notifier, which runs
            // when gtk_widget_destroy disconnects this handler, then does not close it a second
            // time.
            WebKitScriptDialog* script = std::exchange(pending->script, nullptr);
            if (!script)
                return;
            const bool yes = is_yes(response);
            switch (webkit_script_dialog_get_dialog_type(script)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(script, yes);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // Cancelled, the prompt answers null.
                if (yes)
                    webkit_script_dialog_prompt_set_text(script, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
                break;
            // An alert has nothing to set; closing it is its answer.
            case WEBKIT_SCRIPT_DIALOG_ALERT: break;
            }
            webkit_script_dialog_close(script);
            webkit_script_dialog_unref(script);
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending,
        [](gpointer data, GClosure*) {
            auto* pending = static_cast<Pending*>(data);
            // Destroyed without an answer (its window closed): the page still gets one.
            if (pending->script) {
                webkit_script_dialog_close(pending->script);
                webkit_script_dialog_unref(pending->script);
            }
            delete pending;
        },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, plugins::FsScope* scope,
                      const DialogContext& context, AnswerChannel answer)
{
    // The answer and flags travel in a FileDialog, which show_file_dialog hands over to the
    // response handler.
    auto dialog = std::make_unique<FileDialog>();
    dialog->answer = std::move(answer);
    dialog->scope = scope;
    dialog->multiple = options.multiple;
    dialog->directory = options.directory;
    show_file_dialog(parent, std::move(dialog), options.title, options.default_path, options.filters, context);
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, plugins::FsScope* scope,
                      const DialogContext& context, AnswerChannel answer)
{
    auto dialog = std::make_unique<FileDialog>();
    dialog->answer = std::move(answer);
    dialog->scope = scope;
    // save with directory left false allows a single name, which is later granted as a file.
    dialog->save = true;
    show_file_dialog(parent, std::move(dialog), options.title, options.default_path, options.filters, context);
}

}  // namespace vellomar::shell
