/*
 * Sets the starting values of GTK's print dialog for the web view's prints. handle_prints connects
 * on_print to the view's print signal with a pointer to a PrintDefaults, which from_environment
 * fills. On each print, on_print applies the A4 card setup and, only when a PDF path is set, the
 * print-to-file settings.
 */
#include "shell/gtk/printing.h"

#include <cstdlib>

namespace vellomar::shell {

namespace {

constexpr double card_margin_mm = 15;
// The name that GTK's file print back end gives its printer.
constexpr const char* print_to_file_printer = "Print to File";

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data)
{
    // The defaults are read at each print, not copied when connecting, so they must stay alive.
    const auto& defaults = *static_cast<const PrintDefaults*>(data);
    webkit_print_operation_set_page_setup(operation, card_page_setup().get());
    // Without a path the operation keeps its own print settings.
    if (defaults.print_to_file)
        webkit_print_operation_set_print_settings(operation, print_to_file_settings(*defaults.print_to_file).get());
    // Go on to the print dialog, which prints the frame that asked.
    return FALSE;
}

}  // namespace

base::GRef<GtkPageSetup> card_page_setup()
{
    auto setup = base::GRef<GtkPageSetup>::adopt(gtk_page_setup_new());
    // The paper size is freed right after being set; the page setup keeps its own copy.
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup.get(), a4);
    gtk_paper_size_free(a4);
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup.get(), card_margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), card_margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), card_margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), card_margin_mm, GTK_UNIT_MM);
    return setup;
}

base::GRef<GtkPrintSettings> print_to_file_settings(const std::filesystem::path& pdf)
{
    auto settings = base::GRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), print_to_file_printer);
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // If the path cannot become a file URI, the settings name only the printer and format, with no
    // output file.
    if (char* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr)) {
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
    }
    return settings;
}

PrintDefaults PrintDefaults::from_environment()
{
    PrintDefaults defaults;
    if (const char* value = std::getenv(print_to_file_variable)) {
        std::filesystem::path path(value);
        // A relative value such as "out.pdf" is ignored, leaving print_to_file empty and the
        // dialog on its default printer.
        if (path.is_absolute())
            defaults.print_to_file = std::move(path);
    }
    return defaults;
}

void handle_prints(WebKitWebView* view, const PrintDefaults& defaults)
{
    g_signal_connect(view, "print", G_CALLBACK(on_print), const_cast<PrintDefaults*>(&defaults));
}

}  // namespace vellomar::shell
