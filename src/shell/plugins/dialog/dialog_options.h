#pragma once

// The arguments of the dialog plug-in's commands: the options described in the records, with the
// bridge's texts for a refused one. Kept apart from the GTK code that shows the dialogs so that
// they can be tested without a display.

#include "base/result.h"
#include "json/value.h"
#include "records/options.h"

#include <string>
#include <string_view>

namespace vellomar::shell {

using records::FileFilter;
using records::MessageDialogOptions;
using records::MessageKind;
using records::OpenDialogOptions;
using records::SaveDialogOptions;

// A member of the wrong type is an argument error of `command`.
Result<OpenDialogOptions> open_dialog_options(std::string_view command, const json::Value& args);
Result<SaveDialogOptions> save_dialog_options(std::string_view command, const json::Value& args);
Result<MessageDialogOptions> message_dialog_options(std::string_view command, const json::Value& args);

// The bridge's text for a refused option.
std::string option_error_text(std::string_view command, const records::OptionError& error);

// A glob that matches the extension in any letter case ("jpg" gives "*.[jJ][pP][gG]"), since
// GTK's patterns are case-sensitive and cameras write ".JPG".
std::string extension_pattern(std::string_view extension);

}  // namespace vellomar::shell
