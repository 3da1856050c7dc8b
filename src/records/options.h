#pragma once

// The dialog plug-in's options and the file-system plug-in's directory entries: the plug-in
// records that the page sends or receives, each declared once (options.cpp).

#include "base/result.h"
#include "json/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::records {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any

    friend bool operator==(const FileFilter&, const FileFilter&) = default;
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

// One entry of a folder listing.
struct DirEntry {
    std::string name;
    bool is_directory = false;
    bool is_file = false;
    bool is_symlink = false;
};

// Why an option was refused: the key it stands under (a filter's faults stand under "filters"),
// and for an invalid value the reader's text.
struct OptionError {
    enum class Kind { Missing, Invalid, HoldsNul };
    std::string_view key;
    Kind kind = Kind::Invalid;
    std::string detail;

    friend bool operator==(const OptionError&, const OptionError&) = default;
};

// The options are read from an argument object, key by key in the order declared, and the first
// refusal ends the reading. The open and save dialogs' options may stand in the object or inside
// its member "options", as the usual JavaScript helpers send them; an absent or null option has
// its default.
Result<OpenDialogOptions, OptionError> open_dialog_options_from_value(const json::Value& args);
Result<SaveDialogOptions, OptionError> save_dialog_options_from_value(const json::Value& args);
Result<MessageDialogOptions, OptionError> message_dialog_options_from_value(const json::Value& args);

// The listing as compact JSON: [{"isDirectory":..,"isFile":..,"isSymlink":..,"name":".."},...].
std::string dir_entries_to_json(const std::vector<DirEntry>& entries);

}  // namespace vellomar::records
