/*
 * Reads dialog options from a command's JSON arguments, and turns a filter extension into a
 * case-insensitive pattern. Open and save dialogs look in a nested "options" object when there is
 * one; message dialogs read the arguments directly. An absent or null optional key counts as not
 * given. A wrong type fails with invalid_args naming the command and the key, with the record
 * readers supplying the detail. open_dialog_options reuses save_dialog_options for the title, path
 * and filters the two share.
 */
#include "shell/dialog_options.h"

#include "records/values.h"
#include "shell/command_call.h"

#include <cctype>

namespace vellomar::shell {

namespace {

// The object holding the options: "options" when the page nested them, else the arguments.
const json::Value& options_of(const json::Value& args)
{
    const json::Value* nested = args.find("options");
    // If "options" exists but is not an object, the outer arguments are used. For example,
    // {"options": 3, "title": "x"} reads the title "x".
    return nested && nested->is_object() ? *nested : args;
}

Result<std::optional<std::string>> optional_text(std::string_view command, const json::Value& options,
                                                 std::string_view key)
{
    const json::Value* value = options.find(key);
    if (!value || value->is_null())
        return std::nullopt;
    auto text = records::string_from_value(*value);
    if (!text)
        return failure(invalid_args(command, key, text.error()));
    return std::move(*text);
}

Result<bool> optional_flag(std::string_view command, const json::Value& options, std::string_view key)
{
    const json::Value* value = options.find(key);
    // An absent or null flag reads as false.
    if (!value || value->is_null())
        return false;
    auto flag = records::bool_from_value(*value);
    if (!flag)
        return failure(invalid_args(command, key, flag.error()));
    return *flag;
}

Result<std::vector<FileFilter>> filters(std::string_view command, const json::Value& options)
{
    std::vector<FileFilter> result;
    const json::Value* value = options.find("filters");
    if (!value || value->is_null())
        return result;
    if (!value->is_array())
        return failure(invalid_args(command, "filters", records::invalid_type(*value, "a sequence")));
    for (const json::Value& item : value->as_array()) {
        if (!item.is_object())
            return failure(invalid_args(command, "filters", records::invalid_type(item, "struct Filter")));
        FileFilter filter;
        // Both name and extensions are optional in a filter; an empty object keeps FileFilter's
        // defaults. Here a null name is not skipped: it fails as a non-string.
        if (const json::Value* name = item.find("name")) {
            auto text = records::string_from_value(*name);
            if (!text)
                return failure(invalid_args(command, "filters", text.error()));
            filter.name = std::move(*text);
        }
        if (const json::Value* extensions = item.find("extensions")) {
            auto list = records::string_list_from_value(*extensions);
            if (!list)
                return failure(invalid_args(command, "filters", list.error()));
            filter.extensions = std::move(*list);
        }
        result.push_back(std::move(filter));
    }
    return result;
}

}  // namespace

Result<OpenDialogOptions> open_dialog_options(std::string_view command, const json::Value& args)
{
    const json::Value& options = options_of(args);
    bool multiple = TRY(optional_flag(command, options, "multiple"));
    bool directory = TRY(optional_flag(command, options, "directory"));
    // It is passed the raw arguments because it resolves options_of itself. The keys are checked
    // in the order multiple, directory, title, defaultPath, filters, and the first error is
    // returned.
    auto saved = TRY(save_dialog_options(command, args));
    return OpenDialogOptions{multiple, directory, std::move(saved.title), std::move(saved.default_path),
                             std::move(saved.filters)};
}

Result<SaveDialogOptions> save_dialog_options(std::string_view command, const json::Value& args)
{
    const json::Value& options = options_of(args);
    auto title = TRY(optional_text(command, options, "title"));
    auto default_path = TRY(optional_text(command, options, "defaultPath"));
    // A NUL would cut the path short at the system level, so such a path is refused with the
    // holds_nul detail.
    if (default_path && default_path->find('\0') != std::string::npos)
        return failure(invalid_args(command, "defaultPath", holds_nul));
    auto list = TRY(filters(command, options));
    return SaveDialogOptions{std::move(title), std::move(default_path), std::move(list)};
}

Result<MessageDialogOptions> message_dialog_options(std::string_view command, const json::Value& args)
{
    const json::Value* message = args.find("message");
    // Unlike the other keys, message is required; an absent key gets the missing-key detail and a
    // null one fails as a non-string.
    if (!message)
        return failure(invalid_args(command, "message", missing_required_key(command, "message")));
    auto text = records::string_from_value(*message);
    if (!text)
        return failure(invalid_args(command, "message", text.error()));
    // Title and kind come from the arguments themselves, never from a nested "options".
    auto title = TRY(optional_text(command, args, "title"));
    auto kind = TRY(optional_text(command, args, "kind"));
    MessageDialogOptions result{std::move(*text), std::move(title), MessageKind::Info};
    // The match is exact and case-sensitive: an absent kind or any other text, such as "Warning",
    // stays Info.
    if (kind == "warning")
        result.kind = MessageKind::Warning;
    else if (kind == "error")
        result.kind = MessageKind::Error;
    return result;
}

std::string extension_pattern(std::string_view extension)
{
    // A lone "*" matches every name, without the "*." prefix.
    if (extension == "*")
        return "*";
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        // Each letter becomes a bracket pair that matches either case, so "Png" gives
        // "*.[pP][nN][gG]".
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

}  // namespace vellomar::shell
