#include "shell/gtk/dialogs.h"

#include "json/writer.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellomar::shell {

namespace {

std::string json_list(const std::vector<std::string>& items)
{
    json::Array list;
    for (const auto& item : items)
        list.emplace_back(item);
    return json::to_compact(json::Value(std::move(list)));
}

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
    std::unique_ptr<FileDialog> dialog(static_cast<FileDialog*>(data));
    if (response != GTK_RESPONSE_ACCEPT) {
        dialog->answer.resolve("null");
        g_object_unref(native);
        return;
    }
    std::vector<std::string> chosen;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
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
            auto allowed = dialog->directory ? dialog->scope->allow_folder(path) : dialog->scope->allow_file(path);
            if (!allowed)
                std::cerr << ("Warning: Could not grant filesystem access to " + path + ": " + allowed.error() + "\n");
        }
    }
    if (chosen.empty())
        dialog->answer.resolve("null");
    else if (dialog->multiple)
        dialog->answer.resolve(json_list(chosen));
    else
        dialog->answer.resolve(json::quote(chosen.front()));
}

void show_file_dialog(GtkWindow* parent, std::unique_ptr<FileDialog> dialog, const std::optional<std::string>& title,
                      const std::optional<std::string>& default_path, const std::vector<FileFilter>& filters)
{
    GtkFileChooserAction action = dialog->save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : dialog->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* fallback_title = dialog->save ? "Save File" : dialog->directory ? "Select Folder" : "Open File";
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title ? title->c_str() : fallback_title, parent, action,
                                                               dialog->save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, dialog->multiple && !dialog->save);
    if (dialog->save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, filters);
    if (default_path && !default_path->empty()) {
        std::filesystem::path path(*default_path);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (dialog->save) {
            if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error))
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    g_signal_connect(native, "response", G_CALLBACK(on_file_dialog_response), dialog.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void show_message_dialog(GtkWindow* parent, Question question, const MessageDialogOptions& options,
                         AnswerChannel answer)
{
    GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                          : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                               : GTK_MESSAGE_INFO;
    GtkButtonsType buttons = question == Question::Ask       ? GTK_BUTTONS_YES_NO
                             : question == Question::Confirm ? GTK_BUTTONS_OK_CANCEL
                                                             : GTK_BUTTONS_OK;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, buttons, "%s", options.message.c_str());
    if (options.title)
        gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
    struct Pending {
        AnswerChannel answer;
        Question question;
    };
    auto* pending = new Pending{std::move(answer), question};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            bool yes = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
            pending->answer.resolve(pending->question == Question::Message ? "null" : yes ? "true" : "false");
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, plugins::FsScope* scope,
                      AnswerChannel answer)
{
    auto dialog = std::make_unique<FileDialog>();
    dialog->answer = std::move(answer);
    dialog->scope = scope;
    dialog->multiple = options.multiple;
    dialog->directory = options.directory;
    show_file_dialog(parent, std::move(dialog), options.title, options.default_path, options.filters);
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, plugins::FsScope* scope,
                      AnswerChannel answer)
{
    auto dialog = std::make_unique<FileDialog>();
    dialog->answer = std::move(answer);
    dialog->scope = scope;
    dialog->save = true;
    show_file_dialog(parent, std::move(dialog), options.title, options.default_path, options.filters);
}

}  // namespace vellomar::shell
