// The print dialog's starting values: the card's page, and the print-to-file settings that window
// tests name through the environment.

#include "shell/gtk/printing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellomar::shell {
namespace {

TEST(Printing, TheCardGoesOnA4PortraitWith15MillimetreMargins)
{
    // The page width checked below excludes the margins: A4's 210 mm minus two 15 mm margins
    // leaves 180 mm.
    auto setup = card_page_setup();
    EXPECT_STREQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(setup.get())), GTK_PAPER_NAME_A4);
    EXPECT_EQ(gtk_page_setup_get_orientation(setup.get()), GTK_PAGE_ORIENTATION_PORTRAIT);
    // The four margin getters share one signature, so they can be looped over as function
    // pointers.
    for (auto margin : {gtk_page_setup_get_top_margin, gtk_page_setup_get_bottom_margin, gtk_page_setup_get_left_margin,
                        gtk_page_setup_get_right_margin})
        EXPECT_DOUBLE_EQ(margin(setup.get(), GTK_UNIT_MM), 15.0);
    EXPECT_NEAR(gtk_page_setup_get_page_width(setup.get(), GTK_UNIT_MM), 180.0, 1e-9);
}

TEST(Printing, PrintToFileNamesTheFileAsAnEscapedUri)
{
    // The path contains spaces, non-ASCII letters, '&' and '#', to exercise escaping.
    auto settings = print_to_file_settings("/tmp/cartes de visite/Élise & Noé #1.pdf");
    EXPECT_STREQ(gtk_print_settings_get_printer(settings.get()), "Print to File");
    EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT), "pdf");
    // Spaces become %20 and '#' becomes %23, while '&' is left as is.
    EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI),
                 "file:///tmp/cartes%20de%20visite/%C3%89lise%20&%20No%C3%A9%20%231.pdf");
}

TEST(Printing, OnlyAnAbsolutePathInTheEnvironmentPrintsToAFile)
{
    // An unset variable, an empty value and a relative path all leave print_to_file empty; only
    // the absolute path is taken, unchanged.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"card.pdf", std::nullopt},
        {"/tmp/out/card.pdf", "/tmp/out/card.pdf"},
    };
    for (const auto& [value, expected] : cases) {
        if (value)
            ::setenv(print_to_file_variable, value, 1);
        else
            ::unsetenv(print_to_file_variable);
        auto defaults = PrintDefaults::from_environment();
        auto taken = defaults.print_to_file ? std::optional(defaults.print_to_file->string()) : std::nullopt;
        EXPECT_EQ(taken, expected) << (value ? value : "(unset)");
    }
    ::unsetenv(print_to_file_variable);
}

}  // namespace
}  // namespace vellomar::shell
