#pragma once

// Printing from the page. What the page prints is the gallery's business card, from a hidden
// frame (window.print of that frame); WebKit then asks the application through the web view's
// "print" signal before it shows GTK's print dialog, and these are the dialog's starting values.
// Only the shell's GTK code includes this.

#include "base/gobject_ref.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace vellomar::shell {

// A4 portrait with 15 mm margins: the card sits 15 mm from the sheet's top-left corner. WebKit
// takes paper and margins from the dialog, not from the document's @page rule. The user may
// change both in the dialog.
base::GRef<GtkPageSetup> card_page_setup();

// GTK's "Print to File" printer writing a PDF file at `pdf`.
base::GRef<GtkPrintSettings> print_to_file_settings(const std::filesystem::path& pdf);

// Names a PDF file that the print dialog proposes as its output, through "Print to File". Window
// tests set it: a window driven by WebDriver ignores window.print, so they print from a window of
// their own and answer its dialog with real input. Unset, the dialog proposes the system's
// default printer.
inline constexpr const char* print_to_file_variable = "VELLOMAR_PRINT_TO_FILE";

struct PrintDefaults {
    std::optional<std::filesystem::path> print_to_file;

    // From the environment: VELLOMAR_PRINT_TO_FILE when it holds an absolute path.
    static PrintDefaults from_environment();
};

// Every print of the view opens GTK's print dialog with the page setup above and, when given,
// the print-to-file settings. `defaults` must outlive the view.
void handle_prints(WebKitWebView* view, const PrintDefaults& defaults);

}  // namespace vellomar::shell
