/*
 * Turns the records readers' option errors into the bridge's argument-error texts for the dialog
 * commands, and builds case-insensitive globs for file filters. Each options function runs the
 * matching records reader and passes its result through one shared converter.
 */
#include "shell/plugins/dialog/dialog_options.h"

#include "shell/command_call.h"

#include <cctype>

namespace vellomar::shell {

std::string option_error_text(std::string_view command, const records::OptionError& error)
{
    // A missing key and a NUL byte get the shared fixed texts; an invalid value keeps the detail
    // the reader gave.
    switch (error.kind) {
    case records::OptionError::Kind::Missing:
        return invalid_args(command, error.key, missing_required_key(command, error.key));
    case records::OptionError::Kind::HoldsNul: return invalid_args(command, error.key, holds_nul);
    case records::OptionError::Kind::Invalid: break;
    }
    return invalid_args(command, error.key, error.detail);
}

namespace {

// On success the read options are moved out unchanged. On failure the records error becomes a text
// naming the command and the key.
template <typename Options>
Result<Options> with_texts(std::string_view command, Result<Options, records::OptionError> read)
{
    if (!read)
        return failure(option_error_text(command, read.error()));
    return std::move(*read);
}

}  // namespace

Result<OpenDialogOptions> open_dialog_options(std::string_view command, const json::Value& args)
{
    return with_texts(command, records::open_dialog_options_from_value(args));
}

Result<SaveDialogOptions> save_dialog_options(std::string_view command, const json::Value& args)
{
    return with_texts(command, records::save_dialog_options_from_value(args));
}

Result<MessageDialogOptions> message_dialog_options(std::string_view command, const json::Value& args)
{
    return with_texts(command, records::message_dialog_options_from_value(args));
}

std::string extension_pattern(std::string_view extension)
{
    // A lone "*" stays bare rather than becoming "*.*", which would demand a dot.
    if (extension == "*")
        return "*";
    std::string pattern = "*.";
    for (unsigned char c : extension) {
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
