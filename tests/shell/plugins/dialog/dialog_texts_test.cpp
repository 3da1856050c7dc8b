// What the native dialogs say in the page's language, and where the save dialog opens.

#include "shell/plugins/dialog/dialog_texts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellomar::shell {
namespace {

namespace fs = std::filesystem;

// The cases show that page_language takes "fr" in any case as French, with or without a region
// after "-" or "_". Longer codes that merely begin with "fr" or "f", such as "fry" or "frr-DE",
// count as English, and so does an empty tag.
TEST(PageLanguage, FrenchForFrAndItsVariantsEnglishForEveryOther)
{
    for (const char* lang : {"fr", "fr-BE", "FR", "fr_CA"})
        EXPECT_EQ(page_language(lang), PageLanguage::French) << lang;
    for (const char* lang : {"", "en", "en-GB", "de", "fry", "f", "frr-DE"})
        EXPECT_EQ(page_language(lang), PageLanguage::English) << lang;
}

// A title the page gives is shown as it is. With no title, or an empty one, each kind falls back
// to its own default in the page's language. An underscore in a label marks the GTK mnemonic
// letter, so the exact spelling matters.
TEST(FileDialogTexts, ThePagesTitleAndGtksOwnButtonsInThePagesLanguage)
{
    struct Case {
        FileDialogKind kind;
        std::optional<std::string> title;
        PageLanguage language;
        const char* shown_title;
        const char* accept;
        const char* cancel;
    };
    const Case cases[] = {
        {FileDialogKind::Open, "Ajouter des photos", PageLanguage::French, "Ajouter des photos", "_Ouvrir", "A_nnuler"},
        {FileDialogKind::Save, "Enregistrer la carte", PageLanguage::French, "Enregistrer la carte", "_Enregistrer",
         "A_nnuler"},
        {FileDialogKind::Folder, std::nullopt, PageLanguage::French, "Sélectionner un dossier", "_Sélectionner",
         "A_nnuler"},
        {FileDialogKind::Open, std::nullopt, PageLanguage::French, "Ouvrir un fichier", "_Ouvrir", "A_nnuler"},
        // An empty title is no title: the window would show none.
        {FileDialogKind::Save, "", PageLanguage::French, "Enregistrer le fichier", "_Enregistrer", "A_nnuler"},
        {FileDialogKind::Open, "Add Pictures", PageLanguage::English, "Add Pictures", "_Open", "_Cancel"},
        {FileDialogKind::Save, std::nullopt, PageLanguage::English, "Save File", "_Save", "_Cancel"},
        {FileDialogKind::Folder, std::nullopt, PageLanguage::English, "Select Folder", "_Select", "_Cancel"},
    };
    // Each row is checked on its own, and a failure message names the expected title so the row
    // can be found.
    for (const Case& c : cases) {
        FileDialogTexts texts = file_dialog_texts(c.kind, c.title, c.language);
        EXPECT_EQ(texts.title, c.shown_title);
        EXPECT_EQ(texts.accept, c.accept) << c.shown_title;
        EXPECT_EQ(texts.cancel, c.cancel) << c.shown_title;
    }
}

// The refusing button always comes before the answering one, which suits a dialog whose last
// button is the default. A message has only the one button.
TEST(QuestionButtons, RefusalFirstAndTheAnswerLastInThePagesLanguage)
{
    // Flattens the buttons into label and reply pairs so that whole lists, order included, compare
    // with a single EXPECT_EQ.
    auto labels = [](Question question, PageLanguage language) {
        std::vector<std::pair<std::string, Reply>> shown;
        for (const DialogButton& button : question_buttons(question, language))
            shown.emplace_back(button.label, button.reply);
        return shown;
    };
    using Shown = std::vector<std::pair<std::string, Reply>>;
    EXPECT_EQ(labels(Question::Ask, PageLanguage::French), (Shown{{"_Non", Reply::No}, {"_Oui", Reply::Yes}}));
    EXPECT_EQ(labels(Question::Confirm, PageLanguage::French),
              (Shown{{"A_nnuler", Reply::Cancel}, {"_Valider", Reply::Ok}}));
    EXPECT_EQ(labels(Question::Message, PageLanguage::French), (Shown{{"_Valider", Reply::Ok}}));
    EXPECT_EQ(labels(Question::Ask, PageLanguage::English), (Shown{{"_No", Reply::No}, {"_Yes", Reply::Yes}}));
    EXPECT_EQ(labels(Question::Confirm, PageLanguage::English),
              (Shown{{"_Cancel", Reply::Cancel}, {"_OK", Reply::Ok}}));
}

// save_dialog_start splits a proposed path into the folder the dialog opens in and the name it
// prefills. A relative path is taken from the pictures folder, never from the process's working
// folder. A folder that is not there falls back to the pictures folder, keeping only the name.
// When no pictures folder is usable, the home folder given is used.
TEST(SaveDialogStart, ABareNameOpensInThePicturesFolderNeverTheWorkingFolder)
{
    vellomar::testing::TempDir dir("vellomar-save-start-");
    const fs::path pictures = dir.path() / "Pictures";
    const fs::path home = dir.path() / "home";
    const fs::path cards = dir.path() / "cards";
    // Only "studio" is created below the pictures folder, so "gone" and "missing" really are
    // absent.
    fs::create_directories(pictures / "studio");
    fs::create_directories(home);
    fs::create_directories(cards);
    struct Case {
        const char* what;
        std::optional<std::string> default_path;
        fs::path pictures;
        SaveStart expected;
    };
    // For example, "studio/card.png" finds pictures/studio and gives {pictures/studio,
    // "card.png"}. "gone/card.png" finds no folder and gives {pictures, "card.png"}.
    const Case cases[] = {
        {"a bare name", "card-Wedding.png", pictures, {pictures, "card-Wedding.png"}},
        {"nothing proposed", std::nullopt, pictures, {pictures, ""}},
        {"an empty path", "", pictures, {pictures, ""}},
        {"a name below a folder of the pictures folder",
         "studio/card.png",
         pictures,
         {pictures / "studio", "card.png"}},
        {"a name below a folder that is not there", "gone/card.png", pictures, {pictures, "card.png"}},
        {"a folder of the pictures folder", "studio", pictures, {pictures / "studio", ""}},
        {"an absolute path", (cards / "card.png").string(), pictures, {cards, "card.png"}},
        {"an absolute folder", cards.string(), pictures, {cards, ""}},
        {"an absolute path whose folder is gone",
         (dir.path() / "gone/card.png").string(),
         pictures,
         {pictures, "card.png"}},
        {"no pictures folder known", "card.png", fs::path(), {home, "card.png"}},
        {"a pictures folder that is not there", "card.png", dir.path() / "missing", {home, "card.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(save_dialog_start(c.default_path, c.pictures, home), c.expected) << c.what;
}

}  // namespace
}  // namespace vellomar::shell
