#pragma once

// What the native dialogs say, in the language the page shows rather than the process locale's:
// GTK translates its own words by the locale, and the page may speak another language. Titles are
// the page's (from its translation tables) where it gave one; the buttons carry GTK's own labels
// in the page's language, mnemonics included, as GTK's catalogue words them. Kept apart from the
// GTK code so that they can be tested without a display.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell {

enum class PageLanguage { English, French };

// The page shows French for "fr" and its regional variants, English for every other language
// (and before it has said which one it shows).
PageLanguage page_language(std::string_view lang);

enum class FileDialogKind { Open, Folder, Save };

struct FileDialogTexts {
    std::string title;
    std::string_view accept;
    std::string_view cancel;
};

// The page's title, else a title of our own for the kind of dialog.
FileDialogTexts file_dialog_texts(FileDialogKind kind, const std::optional<std::string>& title, PageLanguage language);

enum class Question {
    Ask,      // Yes / No: true or false
    Confirm,  // OK / Cancel: true or false
    Message,  // OK: null
};

enum class Reply { Yes, No, Ok, Cancel };

struct DialogButton {
    std::string_view label;
    Reply reply;
};

// The buttons of a question in GTK's order, the refusal first; the last one is the default.
std::vector<DialogButton> question_buttons(Question question, PageLanguage language);

// Where the save dialog opens and the name it proposes. A bare name, or a path relative to
// nothing, opens in the user's pictures folder (else the home folder), never in the program's
// working folder; an absolute path opens in its folder when that exists. `pictures` may be empty.
struct SaveStart {
    std::filesystem::path folder;
    std::string name;

    friend bool operator==(const SaveStart&, const SaveStart&) = default;
};
SaveStart save_dialog_start(const std::optional<std::string>& default_path, const std::filesystem::path& pictures,
                            const std::filesystem::path& home);

}  // namespace vellomar::shell
