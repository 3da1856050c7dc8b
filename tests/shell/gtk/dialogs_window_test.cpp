// The dialog plug-in's GTK dialogs, answered the way a user would (a button's response), under
// Xvfb: the answer the page gets, and what the choice opens to the page's file access.

#include "json/writer.h"
#include "shell/gtk/dialogs.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace vellomar::shell {
namespace {

namespace fs = std::filesystem;

const DialogContext english{PageLanguage::English, "Vellomar"};
const DialogContext french{PageLanguage::French, "Vellomar"};

// The label of the dialog's button for `response`, or nothing.
std::string button_label(GtkWidget* dialog, GtkResponseType response)
{
    // Returns "" when the dialog has no widget for that response, when the widget is not a
    // GtkButton, or when the button has no label. The mnemonic underscore is kept, so callers
    // compare against labels like "_Oui".
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
    return label ? label : "";
}

// Sets only the multiple, directory and filters fields. Every other field of OpenDialogOptions
// keeps its default, so the dialog gets no title from here.
OpenDialogOptions open_options(bool multiple, bool directory, std::vector<FileFilter> filters = {})
{
    OpenDialogOptions options;
    options.multiple = multiple;
    options.directory = directory;
    options.filters = std::move(filters);
    return options;
}

class Dialogs : public ::testing::Test {
protected:
    // gtk_init_check returns false when no display can be opened, and the assertion then fails the
    // whole suite rather than letting each test time out.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override
    {
        // Outside every folder the page may read at start, so only the dialog can open it.
        char pattern[] = "/var/tmp/vellomar-dialogs-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        m_root = mkdtemp(pattern);
        // Two files sit directly in pictures and one sits a level deeper, so a test can tell a
        // grant of one file from a grant of a whole folder.
        fs::create_directories(m_root / "pictures/inner");
        for (const char* name : {"pictures/a.jpg", "pictures/b.jpg", "pictures/inner/c.jpg"})
            std::ofstream(m_root / name) << "jpeg";
    }
    // Removes the whole tree after every test, including files a save test creates.
    void TearDown() override { fs::remove_all(m_root); }

    // Each pass checks the predicate first, so a predicate that is already true returns before any
    // main-loop work.
    template <typename Predicate>
    static bool spin_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Runs one non-blocking iteration of the default GLib context. When nothing was
            // pending it sleeps 5 ms instead of busy-looping, until the deadline (10 s by default)
            // makes it return false.
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The dialog that the code under test opened.
    template <typename Check>
    static GtkWidget* wait_for_dialog(Check is_wanted)
    {
        // Stays null on timeout; callers follow with ASSERT_NE so a dialog that never appears ends
        // the test.
        GtkWidget* found = nullptr;
        spin_until([&] {
            // The toplevel list is rebuilt on every pass because the dialog may be created between
            // iterations.
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next) {
                auto* widget = GTK_WIDGET(item->data);
                // Only mapped widgets count, so a dialog that exists but is not yet shown is
                // skipped. If several match, the last one in the list wins.
                if (is_wanted(widget) && gtk_widget_get_mapped(widget))
                    found = widget;
            }
            // Frees only the list; the widgets in it are not individually referenced.
            g_list_free(toplevels);
            return found != nullptr;
        });
        return found;
    }

    AnswerChannel channel()
    {
        // Each call makes a fresh channel whose callback stores into this fixture's m_answer,
        // where wait_for_answer picks it up.
        return AnswerChannel([this](Answer answer) { m_answer = std::move(answer); });
    }

    Answer wait_for_answer()
    {
        // On timeout this records a failure but carries on. The "no answer" error below then fails
        // the caller's comparison instead of throwing from value().
        EXPECT_TRUE(spin_until([this] { return m_answer.has_value(); }));
        Answer answer = m_answer.value_or(std::unexpected(std::string("no answer")));
        // Clearing is needed because the looped tests open several dialogs in one fixture; a stale
        // answer would otherwise satisfy the next wait at once.
        m_answer.reset();
        return answer;
    }

    // Points the file chooser at `path` and waits until it has taken it.
    static void choose(GtkWidget* dialog, const fs::path& path)
    {
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        // The code does not rely on this taking effect immediately: it spins until get_filename
        // reports the same path. A response sent right after therefore carries this selection.
        gtk_file_chooser_set_filename(chooser, path.c_str());
        EXPECT_TRUE(spin_until([&] {
            char* chosen = gtk_file_chooser_get_filename(chooser);
            // Converts the returned C string to a path, so the comparison is between paths rather
            // than between raw pointers.
            bool same = chosen && path == chosen;
            g_free(chosen);
            return same;
        })) << path;
    }

    fs::path m_root;
    // The file-access scope handed to the dialogs. check() yields a value only for paths the page
    // may reach.
    plugins::FsScope m_scope;
    std::optional<Answer> m_answer;
};

TEST_F(Dialogs, AskIsAYesNoQuestionWithAWarningIcon)
{
    // Closing the window (DELETE_EVENT) is answered like "No". Answers are JSON text, so the
    // booleans arrive as the strings "true" and "false".
    const std::pair<GtkResponseType, const char*> cases[] = {
        {GTK_RESPONSE_YES, "true"}, {GTK_RESPONSE_NO, "false"}, {GTK_RESPONSE_DELETE_EVENT, "false"}};
    for (auto [response, expected] : cases) {
        show_message_dialog(nullptr, Question::Ask, {"Delete this gallery?", "Delete", MessageKind::Warning}, english,
                            channel());
        GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
        ASSERT_NE(dialog, nullptr);
        GtkMessageType type;
        char* text = nullptr;
        // Reading "text" through g_object_get returns a newly allocated copy, freed a few lines
        // below.
        g_object_get(dialog, "message-type", &type, "text", &text, nullptr);
        EXPECT_EQ(type, GTK_MESSAGE_WARNING);
        EXPECT_STREQ(text, "Delete this gallery?");
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Delete");
        g_free(text);
        EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES), nullptr);
        EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO), nullptr);
        // Emits the response signal just as clicking the matching button would.
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        EXPECT_EQ(wait_for_answer(), expected);
    }

    // A plain message answers "null" once dismissed; no title is given here.
    show_message_dialog(nullptr, Question::Message, {"Saved", std::nullopt, MessageKind::Info}, english, channel());
    GtkWidget* message = wait_for_dialog([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(message, nullptr);
    gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_OK);
    EXPECT_EQ(wait_for_answer(), "null");
}

TEST_F(Dialogs, AChosenFileBecomesReadableOnItsOwn)
{
    fs::path chosen = m_root / "pictures/a.jpg";
    // Precondition: the file lies under a fresh temporary root, so it is unreadable until the
    // dialog grants it.
    ASSERT_FALSE(m_scope.check(chosen).has_value());
    // A single-file open with an Images filter; a.jpg passes that filter.
    show_open_dialog(nullptr, open_options(false, false, {{"Images", {"jpg", "png"}}}), &m_scope, english, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    choose(dialog, chosen);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // With multiple off, the answer is one JSON-quoted path rather than a list.
    EXPECT_EQ(wait_for_answer(), json::quote(chosen.string()));
    EXPECT_TRUE(m_scope.check(chosen).has_value());
    // The sibling b.jpg stays closed, so the grant covers the chosen file alone.
    EXPECT_FALSE(m_scope.check(m_root / "pictures/b.jpg").has_value());
}

TEST_F(Dialogs, AChosenFolderBecomesReadableWithEverythingBelowIt)
{
    fs::path folder = m_root / "pictures";
    show_open_dialog(nullptr, open_options(false, true), &m_scope, english, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    choose(dialog, folder);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(wait_for_answer(), json::quote(folder.string()));
    // c.jpg is two levels below the chosen folder, so the grant is recursive. The path beside the
    // folder does not exist and stays outside the grant.
    EXPECT_TRUE(m_scope.check(folder / "inner/c.jpg").has_value());
    EXPECT_FALSE(m_scope.check(m_root / "other.jpg").has_value());
}

TEST_F(Dialogs, CancellingAnswersNullAndOpensNothing)
{
    show_open_dialog(nullptr, open_options(true, false), &m_scope, english, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    // multiple = true turns on the chooser's select-multiple mode.
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
    choose(dialog, m_root / "pictures/a.jpg");
    // A file is already selected when the dialog is cancelled, so selecting alone must grant
    // nothing.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(wait_for_answer(), "null");
    EXPECT_FALSE(m_scope.check(m_root / "pictures/a.jpg").has_value());
}

TEST_F(Dialogs, SaveProposesTheNameAndOpensTheChosenFile)
{
    fs::path target = m_root / "pictures/card.png";
    // The fields are the title, the proposed path and the filters; here the proposed path is a
    // full path to a file that does not exist yet.
    SaveDialogOptions options{"Save card", target.string(), {{"PNG", {"png"}}}};
    show_save_dialog(nullptr, options, &m_scope, english, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
    // The proposed path is split: only its base name appears as the editable current name.
    char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "card.png");
    g_free(name);
    // The folder part is applied after the dialog appears, hence the spin until the full filename
    // equals the target.
    EXPECT_TRUE(spin_until([&] {
        char* current = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        bool same = current && target == current;
        g_free(current);
        return same;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(wait_for_answer(), json::quote(target.string()));
    // Saving opens the chosen file even though it has not been written yet.
    EXPECT_TRUE(m_scope.check(target).has_value());
}

TEST_F(Dialogs, ChoosersSpeakThePagesLanguageWhateverTheProcessLocale)
{
    struct Case {
        bool save;
        bool directory;
        std::optional<std::string> title;
        const char* shown_title;
        const char* accept;
    };
    // An explicit title is shown unchanged, and the untitled folder and save choosers get
    // translated default titles. The accept label depends on the chooser's action, while cancel is
    // "A_nnuler" in all three.
    const Case cases[] = {
        {false, false, "Ajouter des photos", "Ajouter des photos", "_Ouvrir"},
        {false, true, std::nullopt, "Sélectionner un dossier", "_Sélectionner"},
        {true, false, std::nullopt, "Enregistrer le fichier", "_Enregistrer"},
    };
    for (const Case& c : cases) {
        // The open options are built positionally here, with multiple off, so only the directory
        // flag and the title vary between cases.
        if (c.save)
            show_save_dialog(nullptr, SaveDialogOptions{c.title, std::nullopt, {}}, &m_scope, french, channel());
        else
            show_open_dialog(nullptr, OpenDialogOptions{false, c.directory, c.title, std::nullopt, {}}, &m_scope,
                             french, channel());
        GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.shown_title);
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), c.accept) << c.shown_title;
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "A_nnuler") << c.shown_title;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        EXPECT_EQ(wait_for_answer(), "null");
    }
}

TEST_F(Dialogs, QuestionsSpeakThePagesLanguageAndAreTitledWithTheApplicationWithoutATitle)
{
    show_message_dialog(nullptr, Question::Ask, {"Supprimer cette galerie ?", std::nullopt, MessageKind::Warning},
                        french, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    // No title was given, so the title comes from the application name in the context.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Vellomar");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_YES), "_Oui");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_NO), "_Non");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    EXPECT_EQ(wait_for_answer(), "true");

    // Confirm uses OK/Cancel buttons, unlike Ask, and cancelling answers "false".
    show_message_dialog(nullptr, Question::Confirm, {"Continuer ?", "Envoi", MessageKind::Info}, french, channel());
    dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Envoi");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), "_Valider");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "A_nnuler");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(wait_for_answer(), "false");
}

TEST_F(Dialogs, SavingABareNameStartsInThePicturesFolderNotTheWorkingFolder)
{
    // The working folder holds pictures of its own, so a chooser that opened there would show them.
    const fs::path working = fs::current_path();
    // The working folder becomes the fixture's pictures folder, which holds files of its own.
    fs::current_path(m_root / "pictures");
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    std::error_code error;
    // The expected start is the user's pictures directory when it is set and exists, otherwise the
    // home directory.
    const fs::path expected = pictures && fs::is_directory(pictures, error) ? fs::path(pictures) : g_get_home_dir();
    // If the expected folder equalled the working folder, the test could not tell the two apart.
    ASSERT_NE(expected, m_root / "pictures");

    // A bare name has no folder part, so the dialog must choose its own starting folder.
    show_save_dialog(nullptr, SaveDialogOptions{"Carte", "carte-Mariage.png", {}}, &m_scope, english, channel());
    GtkWidget* dialog = wait_for_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    // The working folder is restored before the next assertion, so a missing dialog does not leave
    // the process inside a tree that TearDown deletes.
    fs::current_path(working);
    ASSERT_NE(dialog, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "carte-Mariage.png");
    g_free(name);
    EXPECT_TRUE(spin_until([&] {
        char* folder = gtk_file_chooser_get_current_folder(chooser);
        bool same = folder && fs::path(folder) == expected;
        g_free(folder);
        return same;
    })) << expected;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(wait_for_answer(), "null");
}

}  // namespace
}  // namespace vellomar::shell
