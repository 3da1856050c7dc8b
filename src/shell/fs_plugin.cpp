/*
 * Builds the "fs" plug-in's command table, and the two entry points that the byte channel calls.
 * on_worker wraps each JSON command: it moves the call's name, payload and answer into a task on
 * the runtime's workers, and settles the answer with whatever the operation returns. Each
 * operation reads its path through path_argument and hands it, together with the plug-in's scope,
 * to an fs_ops function. read_file and write_file only reject here; their work goes through
 * open_for_reading and write.
 */
#include "shell/fs_plugin.h"

#include "json/writer.h"
#include "records/values.h"
#include "shell/plugins/fs_ops.h"

namespace vellomar::shell {

namespace fs_ops = plugins::fs_ops;

// Fails with an argument error when "path" is absent, is not a string as
// records::string_from_value judges it, or holds a NUL byte. The NUL check refuses something like
// "a\0b" outright rather than letting the path end early at the NUL.
Result<std::filesystem::path> path_argument(std::string_view command, const json::Value& args)
{
    const json::Value* path = args.find("path");
    if (!path)
        return failure(invalid_args(command, "path", missing_required_key(command, "path")));
    auto text = records::string_from_value(*path);
    if (!text)
        return failure(invalid_args(command, "path", text.error()));
    if (text->find('\0') != std::string::npos)
        return failure(invalid_args(command, "path", holds_nul));
    return std::filesystem::path(*text);
}

namespace {

// `recursive` given directly or, as the JavaScript helpers send it, inside `options`.
bool recursive_option(const json::Value& args)
{
    const json::Value* recursive = args.find("recursive");
    // A direct "recursive" wins. Only when it is absent is the one inside "options" looked at.
    if (const json::Value* options = args.find("options"); !recursive && options)
        recursive = options->find("recursive");
    // Anything but a JSON boolean true counts as not recursive, including the string "true" and a
    // missing member.
    return recursive && recursive->is_bool() && recursive->as_bool();
}

using JsonOperation = std::function<Answer(const std::string& command, const json::Value& args)>;

// A command that reads its arguments from the JSON object and answers JSON, run on a worker.
PluginCommand on_worker(Runtime& runtime, JsonOperation operation)
{
    // The runtime is captured by reference, so it must outlive the command table. Name, payload
    // and answer are moved into the task, so the answer is settled later, from the worker.
    return [&runtime, operation = std::move(operation)](CommandCall& call) {
        runtime.spawn([operation, name = std::move(call.name), payload = std::move(call.payload),
                       answer = std::move(call.answer)]() mutable {
            // Every JSON command refuses a byte payload with this same argument error, and the
            // error names "path" whichever command was called.
            if (!std::holds_alternative<json::Value>(payload)) {
                answer.reject(invalid_args(name, "path", bytes_instead_of_arguments(name, "path")));
                return;
            }
            // A TRY inside the operation returns its failure as the Answer, and that failure
            // rejects the call.
            answer.settle(operation(name, std::get<json::Value>(payload)));
        });
    };
}

}  // namespace

Plugin FsPlugin::plugin()
{
    Plugin plugin;
    plugin.name = "fs";
    // The commands hold a reference to m_scope, so the FsPlugin must outlive them.
    const plugins::FsScope& scope = m_scope;

    plugin.commands["exists"] =
        on_worker(m_runtime, [&scope](const std::string& command, const json::Value& args) -> Answer {
            auto path = TRY(path_argument(command, args));
            bool exists = TRY(fs_ops::exists(scope, path));
            return std::string(exists ? "true" : "false");
        });

    plugin.commands["mkdir"] =
        on_worker(m_runtime, [&scope](const std::string& command, const json::Value& args) -> Answer {
            auto path = TRY(path_argument(command, args));
            TRY(fs_ops::mkdir(scope, path, recursive_option(args) ? fs_ops::Recursive::Yes : fs_ops::Recursive::No));
            return std::string("null");
        });

    plugin.commands["read_dir"] =
        on_worker(m_runtime, [&scope](const std::string& command, const json::Value& args) -> Answer {
            auto path = TRY(path_argument(command, args));
            auto entries = TRY(fs_ops::read_dir(scope, path));
            // Each entry becomes an object with name, isDirectory, isFile and isSymlink, in the
            // order fs_ops::read_dir returns them.
            json::Array list;
            for (const auto& entry : entries) {
                json::Object item;
                item.emplace("name", entry.name);
                item.emplace("isDirectory", entry.is_directory);
                item.emplace("isFile", entry.is_file);
                item.emplace("isSymlink", entry.is_symlink);
                list.emplace_back(std::move(item));
            }
            return json::to_compact(json::Value(std::move(list)));
        });

    plugin.commands["read_text_file"] =
        on_worker(m_runtime, [&scope](const std::string& command, const json::Value& args) -> Answer {
            auto path = TRY(path_argument(command, args));
            auto text = TRY(fs_ops::read_text_file(scope, path));
            // The text goes back as a JSON string literal, not as raw text.
            return json::quote(text);
        });

    // Reached only when the byte channel is missing: the answer would have to be bytes.
    for (const char* bytes_command : {"read_file", "write_file"}) {
        plugin.commands[bytes_command] = [](CommandCall& call) {
            call.answer.reject("Command " + call.name + " needs the byte channel, which this page does not have");
        };
    }
    return plugin;
}

Result<UniqueFd> FsPlugin::open_for_reading(const json::Value& args) const
{
    // Errors name the command by the full name the page uses on the byte channel.
    static constexpr std::string_view command = "plugin:fs|read_file";
    auto path = TRY(path_argument(command, args));
    std::optional<std::filesystem::path> within;
    // "within" is optional. Absent or null leaves it unset; otherwise it follows the same string
    // and NUL rules as "path".
    if (const json::Value* folder = args.find("within"); folder && !folder->is_null()) {
        auto text = records::string_from_value(*folder);
        if (!text)
            return failure(invalid_args(command, "within", text.error()));
        if (text->find('\0') != std::string::npos)
            return failure(invalid_args(command, "within", holds_nul));
        within = std::move(*text);
    }
    return fs_ops::open_file(m_scope, path, within);
}

Status FsPlugin::write(const json::Value& args, std::span<const std::byte> bytes) const
{
    // Only the path comes from the JSON arguments; the bytes arrive separately, from the byte
    // channel.
    auto path = TRY(path_argument("plugin:fs|write_file", args));
    return fs_ops::write_file(m_scope, path, bytes);
}

}  // namespace vellomar::shell
