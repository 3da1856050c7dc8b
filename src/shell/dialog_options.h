#pragma once

// The arguments of the dialog plug-in's commands, read from the page's argument object. Kept apart
// from the GTK code that shows the dialogs so that they can be tested without a display.

#include "base/result.h"
#include "json/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenDialogOptions {
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
    std::string message;
    std::optional<std::string> title;
    MessageKind kind = MessageKind::Info;
};

// The options may stand directly in the argument object or inside its member "options", as the
// usual JavaScript helpers send them. A member of the wrong type is an argument error.
Result<OpenDialogOptions> open_dialog_options(std::string_view command, const json::Value& args);
Result<SaveDialogOptions> save_dialog_options(std::string_view command, const json::Value& args);
Result<MessageDialogOptions> message_dialog_options(std::string_view command, const json::Value& args);

// A glob that matches the extension in any letter case ("jpg" gives "*.[jJ][pP][gG]"), since
// GTK's patterns are case-sensitive and cameras write ".JPG".
std::string extension_pattern(std::string_view extension);

}  // namespace vellomar::shell
