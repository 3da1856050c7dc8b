#include "records/options.h"

#include "records/conversions.h"
#include "records/schema.h"

namespace vellomar::records {

namespace detail {

Result<std::vector<FileFilter>> filters_from_value(const json::Value& value)
{
    if (!value.is_array())
        return failure(invalid_type(value, "a sequence"));
    std::vector<FileFilter> filters;
    for (const json::Value& item : value.as_array()) {
        // Only the object form: a filter written as an array is refused.
        if (!item.is_object())
            return failure(invalid_type(item, "struct Filter"));
        auto filter = read_options<FileFilter>(item);
        if (!filter)
            return failure(std::move(filter.error().detail));
        filters.push_back(std::move(*filter));
    }
    return filters;
}

// Any text: "warning" and "error" have their kinds, every other text is information.
Result<MessageKind> message_kind_from_value(const json::Value& value)
{
    auto text = TRY(string_from_value(value));
    if (text == "warning")
        return MessageKind::Warning;
    if (text == "error")
        return MessageKind::Error;
    return MessageKind::Info;
}

namespace {

// The object holding the options: "options" when the page nested them, else the arguments.
const json::Value& options_of(const json::Value& args)
{
    const json::Value* nested = args.find("options");
    return nested && nested->is_object() ? *nested : args;
}

}  // namespace

}  // namespace detail

Result<OpenDialogOptions, OptionError> open_dialog_options_from_value(const json::Value& args)
{
    return detail::read_options<OpenDialogOptions>(detail::options_of(args));
}

Result<SaveDialogOptions, OptionError> save_dialog_options_from_value(const json::Value& args)
{
    return detail::read_options<SaveDialogOptions>(detail::options_of(args));
}

Result<MessageDialogOptions, OptionError> message_dialog_options_from_value(const json::Value& args)
{
    return detail::read_options<MessageDialogOptions>(args);
}

std::string dir_entries_to_json(const std::vector<DirEntry>& entries) { return detail::to_compact(entries); }

}  // namespace vellomar::records
