/*
 * Chooses the words of the native dialogs from two fixed tables, English and French, picked by the
 * page's language tag, and works out where the save dialog opens. The tables hold views of string
 * literals, so the labels returned in FileDialogTexts and DialogButton stay valid for the whole
 * run; only a title is copied.
 */
#include "shell/plugins/dialog/dialog_texts.h"

namespace vellomar::shell {

namespace {

struct Words {
    // GTK's labels, as its catalogue (gtk30) has them.
    std::string_view open;
    std::string_view select;
    std::string_view save;
    std::string_view cancel;
    std::string_view ok;
    std::string_view yes;
    std::string_view no;
    // Ours, for a dialog the page gave no title.
    std::string_view open_title;
    std::string_view folder_title;
    std::string_view save_title;
};

// The initializers are positional, so a new word must go in the same place in both tables.
constexpr Words english{"_Open", "_Select", "_Save",     "_Cancel",       "_OK",
                        "_Yes",  "_No",     "Open File", "Select Folder", "Save File"};
constexpr Words french{
    "_Ouvrir",           "_Sélectionner",           "_Enregistrer",          "A_nnuler", "_Valider", "_Oui", "_Non",
    "Ouvrir un fichier", "Sélectionner un dossier", "Enregistrer le fichier"};

// Every language other than French gets the English table.
const Words& words(PageLanguage language) { return language == PageLanguage::French ? french : english; }

bool is_folder(const std::filesystem::path& path)
{
    // The error code keeps this from throwing: a missing or unreadable path counts as no folder.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

PageLanguage page_language(std::string_view lang)
{
    // The primary subtag ends at the first "-" or "_", or takes the whole tag when neither
    // appears. Or-ing 0x20 folds ASCII letters to lower case, so "fr-CA" and "FR_fr" both give
    // French.
    std::string_view primary = lang.substr(0, lang.find_first_of("-_"));
    if (primary.size() == 2 && (primary[0] | 0x20) == 'f' && (primary[1] | 0x20) == 'r')
        return PageLanguage::French;
    return PageLanguage::English;
}

FileDialogTexts file_dialog_texts(FileDialogKind kind, const std::optional<std::string>& title, PageLanguage language)
{
    const Words& w = words(language);
    auto pick = [&](std::string_view own, std::string_view accept) {
        // An empty title counts as none, so a dialog always has a title.
        return FileDialogTexts{title && !title->empty() ? *title : std::string(own), accept, w.cancel};
    };
    switch (kind) {
    case FileDialogKind::Folder: return pick(w.folder_title, w.select);
    case FileDialogKind::Save: return pick(w.save_title, w.save);
    case FileDialogKind::Open: break;
    }
    return pick(w.open_title, w.open);
}

std::vector<DialogButton> question_buttons(Question question, PageLanguage language)
{
    const Words& w = words(language);
    switch (question) {
    case Question::Ask: return {{w.no, Reply::No}, {w.yes, Reply::Yes}};
    case Question::Confirm: return {{w.cancel, Reply::Cancel}, {w.ok, Reply::Ok}};
    case Question::Message: break;
    }
    return {{w.ok, Reply::Ok}};
}

SaveStart save_dialog_start(const std::optional<std::string>& default_path, const std::filesystem::path& pictures,
                            const std::filesystem::path& home)
{
    // An empty or missing pictures folder falls back to home.
    const std::filesystem::path start = is_folder(pictures) ? pictures : home;
    if (!default_path || default_path->empty())
        return {start, ""};
    std::filesystem::path path(*default_path);
    // E.g. "shots/a.png" with pictures "/p" becomes "/p/shots/a.png". If "/p/shots" exists, the
    // dialog opens there proposing "a.png"; otherwise it opens in "/p" with "a.png".
    if (path.is_relative())
        path = start / path;
    // A path naming an existing folder opens there with no proposed name.
    if (is_folder(path))
        return {path, ""};
    const std::string name = path.filename().string();
    if (is_folder(path.parent_path()))
        return {path.parent_path(), name};
    return {start, name};
}

}  // namespace vellomar::shell
