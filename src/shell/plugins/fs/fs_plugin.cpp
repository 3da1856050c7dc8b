/*
 * Connects the scope-checked file operations to the page's command bridge. The JSON commands come
 * from one static table. Each row names a command, the operation it runs, the function that turns
 * its result into a JSON answer, and its argument readers. plugin() wraps every row to run on the
 * run time's workers against the shared scope. The two byte commands are served by
 * open_for_reading and write, which parse their own arguments with path_argument.
 */
#include "shell/plugins/fs/fs_plugin.h"

#include "json/writer.h"
#include "records/options.h"
#include "records/values.h"
#include "shell/command_rows.h"
#include "shell/plugins/fs/fs_ops.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vellomar::shell {

namespace fs_ops = plugins::fs_ops;

Result<std::filesystem::path> path_from_value(const json::Value& value)
{
    auto text = TRY(records::string_from_value(value));
    // Checked on the whole text before it becomes a path, so a NUL anywhere refuses the value.
    if (text.find('\0') != std::string::npos)
        return failure(std::string(holds_nul));
    return std::filesystem::path(std::move(text));
}

Result<std::filesystem::path> path_argument(std::string_view command, const json::Value& args)
{
    const json::Value* path = args.find("path");
    if (!path)
        return failure(invalid_args(command, "path", missing_required_key(command, "path")));
    // A missing key and a malformed value fail differently: the first names the missing key, the
    // second carries the value's own error under the same invalid_args heading.
    return prefixed(invalid_args(command, "path", ""), path_from_value(*path));
}

namespace {

// `recursive` given directly or, as the JavaScript helpers send it, inside `options`; anything
// but true is false.
Result<fs_ops::Recursive> recursive_option(const json::Value& args)
{
    const json::Value* recursive = args.find("recursive");
    // The direct key wins whenever it is present, even when it is not a boolean. For example,
    // {"recursive": "yes", "options": {"recursive": true}} gives No, because options is read only
    // when the direct key is absent. This reader never fails.
    if (const json::Value* options = args.find("options"); !recursive && options)
        recursive = options->find("recursive");
    return recursive && recursive->is_bool() && recursive->as_bool() ? fs_ops::Recursive::Yes : fs_ops::Recursive::No;
}

Result<std::string> dir_listing(const std::vector<fs_ops::DirEntry>& entries)
{
    return records::dir_entries_to_json(entries);
}

Result<std::string> text_answer(const std::string& text) { return json::quote(text); }

auto path() { return arg("path", &path_from_value); }

using FsRow = Row<const plugins::FsScope>;

const std::vector<FsRow>& fs_rows()
{
    using Scope = const plugins::FsScope;
    // Built once, on the first call, and shared by every FsPlugin; the language initialises a
    // function-local static only once, even when several threads reach it first.
    static const std::vector<FsRow> rows = {
        command<Scope>("plugin:fs|exists", &fs_ops::exists, bool_answer, path()),
        command<Scope>(
            "plugin:fs|mkdir",
            [](Scope& scope, const std::filesystem::path& at, fs_ops::Recursive recursive) -> Result<std::nullptr_t> {
                // mkdir yields only a Status; returning nullptr gives null_answer a value, so
                // success answers null.
                TRY(fs_ops::mkdir(scope, at, recursive));
                return nullptr;
            },
            null_answer, path(), whole(&recursive_option)),
        command<Scope>("plugin:fs|read_dir", &fs_ops::read_dir, dir_listing, path()),
        command<Scope>("plugin:fs|read_text_file", &fs_ops::read_text_file, text_answer, path()),
    };
    return rows;
}

}  // namespace

Plugin FsPlugin::plugin()
{
    Plugin plugin;
    plugin.name = "fs";
    for (const FsRow& row : fs_rows())
        plugin.commands[std::string(plugin_command_name(row.name))] =
            on_workers<const plugins::FsScope>(m_runtime, m_scope, row);

    // Reached only when the byte channel is missing: the answer would have to be bytes.
    for (const char* bytes_command : {"read_file", "write_file"}) {
        // These handlers never touch the file system; they only reject, naming the command as it
        // was called.
        plugin.commands[bytes_command] = [](CommandCall& call) {
            call.answer.reject("Command " + call.name + " needs the byte channel, which this page does not have");
        };
    }
    return plugin;
}

std::string file_too_large(std::uint64_t max_bytes, const std::filesystem::path& path)
{
    return "The file is larger than " + std::to_string(max_bytes) + " bytes; not read: " + path.string();
}

Result<base::UniqueFd> FsPlugin::open_for_reading(const json::Value& args) const
{
    static constexpr std::string_view command = "plugin:fs|read_file";
    auto path = TRY(path_argument(command, args));
    std::optional<std::filesystem::path> within;
    // A null within counts as absent; any other value must pass path_from_value.
    if (const json::Value* folder = args.find("within"); folder && !folder->is_null())
        within = TRY(prefixed(invalid_args(command, "within", ""), path_from_value(*folder)));
    std::optional<std::uint64_t> max_bytes;
    if (const json::Value* bound = args.find("maxBytes"); bound && !bound->is_null()) {
        // Only a number that as_i64 turns into a value counts, so a string such as "100" fails.
        // Zero is allowed and admits only empty files.
        auto bytes = bound->is_number() ? bound->as_i64() : std::nullopt;
        if (!bytes || *bytes < 0)
            return failure(invalid_args(command, "maxBytes", "expected a whole number of bytes, at least 0"));
        max_bytes = static_cast<std::uint64_t>(*bytes);
    }
    auto fd = TRY(fs_ops::open_file(m_scope, path, within));
    // Refused on its size before a byte is read: the reader would have to hold all of it.
    struct stat info {};
    // Measured on the opened descriptor, so the size tested belongs to the file returned. With
    // maxBytes 1000, a 1500-byte file is refused, and a 1000-byte file passes because only a
    // larger size is refused.
    if (max_bytes && ::fstat(fd.get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > *max_bytes)
        return failure(file_too_large(*max_bytes, path));
    return fd;
}

Status FsPlugin::write(const json::Value& args, std::span<const std::byte> bytes) const
{
    auto path = TRY(path_argument("plugin:fs|write_file", args));
    return fs_ops::write_file(m_scope, path, bytes);
}

}  // namespace vellomar::shell
