#pragma once

// Commands as rows: each command declared once, as its name, its arguments (key and reader, in
// the order in which they are taken out of the argument object), its body and the writer of its
// answer. Everything else (argument errors, the call of the body, the answer text) is derived
// from that row. The program's commands and the plug-ins' commands are both written this way.
//
//     command("get_gallery", gallery::get_gallery, records::gallery_with_pictures_to_json, text("id"))
//
// A row's body may take a context first (the application handle for the program's commands, the
// scope for the file-system plug-in); the row's task is handed that context at each call.

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/task.h"
#include "json/value.h"
#include "json/writer.h"
#include "records/values.h"
#include "shell/command_call.h"
#include "shell/runtime.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vellomar::shell {

using Payload = std::variant<json::Value, RawBytes>;

// What a row runs for one call, on the workers: the arguments taken, the body run (awaited, when
// it is a command that waits), the answer written. The payload must outlive the task.
template <typename Context>
using RowTask = std::function<commands::Task<Answer>(Context& context, const Payload& payload)>;

template <typename Context>
struct Row {
    std::string_view name;
    RowTask<Context> run;
};

// Moves the call into a new task of `row` on the run time's workers. The row and the context
// must outlive the task.
template <typename Context>
void spawn_row(Runtime& runtime, Context& context, const Row<Context>& row, CommandCall& call)
{
    // The payload lives in the coroutine's frame for as long as the row's task reads it.
    auto task = [](const Row<Context>& row, Context& context, Payload payload) -> commands::Task<Answer> {
        co_return co_await row.run(context, payload);
    };
    runtime.spawn(task(row, context, std::move(call.payload)),
                  [answer = std::move(call.answer)](std::optional<Answer> settled) mutable {
                      // A task that threw drops its channel, which answers the page itself.
                      if (settled)
                          answer.settle(std::move(*settled));
                  });
}

// A row as a command that takes its call over: each call becomes a task of the row on the run
// time's workers. The row and the context must outlive the command.
template <typename Context>
Command on_workers(Runtime& runtime, Context& context, const Row<Context>& row)
{
    return [&runtime, &context, &row](CommandCall& call) { spawn_row(runtime, context, row, call); };
}

// One argument: its key and the reader that turns the JSON value into the body's type (a record
// reader, or one of the plain readers below). The reader's error is the detail of the argument
// error.
template <typename Reader>
struct Argument {
    std::string_view key;
    Reader read;
    // Read from the whole argument object (options that may stand in it or nested): the reader
    // names the keys in its own errors.
    bool whole = false;
};

template <typename Reader>
Argument<Reader> arg(std::string_view key, Reader read)
{
    return {key, std::move(read)};
}

template <typename Reader>
Argument<Reader> whole(Reader read)
{
    return {{}, std::move(read), true};
}

inline auto text(std::string_view key) { return arg(key, &records::string_from_value); }

inline auto text_list(std::string_view key) { return arg(key, &records::string_list_from_value); }

// Writers of the plain answers.
inline std::string null_answer(std::nullptr_t) { return "null"; }
inline std::string bool_answer(bool value) { return value ? "true" : "false"; }
inline std::string value_answer(const json::Value& value) { return json::to_compact(value); }

namespace detail {

template <typename T>
struct ExpectedValue;
template <typename T, typename E>
struct ExpectedValue<Result<T, E>> {
    using type = T;
};

template <typename Reader>
using ArgumentType = typename ExpectedValue<std::invoke_result_t<Reader, const json::Value&>>::type;

// Takes one argument out of the payload into `slot`; on failure writes the error and answers
// false, which stops the extraction of the arguments after it.
template <typename Reader>
bool take(std::string_view command, const Payload& payload, const Argument<Reader>& argument,
          std::optional<ArgumentType<Reader>>& slot, std::string& error)
{
    if (argument.whole) {
        // Bytes carry no options: they read as an empty object.
        static const json::Value empty = json::Object{};
        const auto* object = std::get_if<json::Value>(&payload);
        auto read = std::invoke(argument.read, object ? *object : empty);
        if (!read) {
            error = std::move(read.error());
            return false;
        }
        slot.emplace(std::move(*read));
        return true;
    }
    if (std::holds_alternative<RawBytes>(payload)) {
        error = invalid_args(command, argument.key, bytes_instead_of_arguments(command, argument.key));
        return false;
    }
    const json::Value* value = std::get<json::Value>(payload).find(argument.key);
    if (!value) {
        error = invalid_args(command, argument.key, missing_required_key(command, argument.key));
        return false;
    }
    auto read = std::invoke(argument.read, *value);
    if (!read) {
        error = invalid_args(command, argument.key, read.error());
        return false;
    }
    slot.emplace(std::move(*read));
    return true;
}

template <typename Writer, typename T>
Answer write_answer(const Writer& write, const T& value)
{
    using Written = std::invoke_result_t<const Writer&, const T&>;
    if constexpr (std::is_same_v<Written, Result<std::string>>)
        return std::invoke(write, value);
    else
        return std::string(std::invoke(write, value));
}

// A command that waits answers a task of its result; the others answer the result itself.
template <typename T>
struct IsTask : std::false_type {
};
template <typename T>
struct IsTask<commands::Task<T>> : std::true_type {
};
template <typename T>
struct Awaited {
    using type = T;
};
template <typename T>
struct Awaited<commands::Task<T>> {
    using type = T;
};

template <typename Body, typename Context, typename... Values>
auto call_body(const Body& body, Context& app, Values&&... values)
{
    if constexpr (std::is_invocable_v<const Body&, Context&, Values...>)
        return std::invoke(body, app, std::forward<Values>(values)...);
    else
        return std::invoke(body, std::forward<Values>(values)...);
}

// The arguments, each taken in its order; the first one missing or refused ends the taking with
// its error.
template <typename... Readers, std::size_t... I>
Result<std::tuple<ArgumentType<Readers>...>> take_all([[maybe_unused]] std::string_view command,
                                                      [[maybe_unused]] const Payload& payload,
                                                      const std::tuple<Argument<Readers>...>& arguments,
                                                      std::index_sequence<I...>)
{
    std::tuple<std::optional<ArgumentType<Readers>>...> values;
    std::string error;
    bool taken = (take(command, payload, std::get<I>(arguments), std::get<I>(values), error) && ...);
    if (!taken)
        return failure(std::move(error));
    return std::tuple<ArgumentType<Readers>...>(std::move(*std::get<I>(values))...);
}

}  // namespace detail

// A row of the table. The body takes the application handle first when it wants it, then the
// arguments in their order, and answers Result<answer>; the writer turns the answer into compact
// JSON (or fails with a text, which then rejects the call).
template <typename Context = commands::AppHandle, typename Body, typename Writer, typename... Readers>
Row<Context> command(std::string_view name, Body body, Writer write, Argument<Readers>... arguments)
{
    auto run = [name, body = std::move(body), write = std::move(write),
                arguments =
                    std::make_tuple(std::move(arguments)...)](Context& app,
                                                              const Payload& payload) -> commands::Task<Answer> {
        auto values = CO_TRY(detail::take_all(name, payload, arguments, std::index_sequence_for<Readers...>{}));
        // The body's arguments refer to `values`, which lives until the body is done.
        auto call = [&](auto&... value) { return detail::call_body(body, app, std::move(value)...); };
        using Called = decltype(std::apply(call, values));
        std::optional<typename detail::Awaited<Called>::type> outcome;
        if constexpr (detail::IsTask<Called>::value)
            outcome.emplace(co_await std::apply(call, values));
        else
            outcome.emplace(std::apply(call, values));
        const auto answer = CO_TRY(std::move(*outcome));
        co_return detail::write_answer(write, answer);
    };
    return Row<Context>{name, std::move(run)};
}

// A row that runs where it is called, on the caller's thread: the dialogs, which GTK shows only
// from the main thread, and the opener. The arguments are taken as for the rows on the workers;
// the body gets them with the call's answer, which it settles now or later.
template <typename Context>
struct HereRow {
    std::string_view name;
    std::function<void(Context& context, CommandCall& call)> run;
};

// The command's name within its plug-in: "exists" for "plugin:fs|exists".
inline std::string_view plugin_command_name(std::string_view row_name)
{
    return row_name.substr(row_name.find('|') + 1);
}

// A row that runs where it is called. The body takes the context first when it wants it, then
// the arguments in their order, then the answer channel.
template <typename Context, typename Body, typename... Readers>
HereRow<Context> here(std::string_view name, Body body, Argument<Readers>... arguments)
{
    auto run = [name, body = std::move(body), arguments = std::make_tuple(std::move(arguments)...)](Context& context,
                                                                                                    CommandCall& call) {
        auto values = detail::take_all(name, call.payload, arguments, std::index_sequence_for<Readers...>{});
        if (!values)
            return call.answer.reject(std::move(values.error()));
        std::apply(
            [&](auto&... value) { detail::call_body(body, context, std::move(value)..., std::move(call.answer)); },
            *values);
    };
    return HereRow<Context>{name, std::move(run)};
}

// A row that runs where it is called and answers at once: the body answers Result<answer> as in
// command(), which the writer turns into the answer.
template <typename Context, typename Body, typename Writer, typename... Readers>
HereRow<Context> here_answered(std::string_view name, Body body, Writer write, Argument<Readers>... arguments)
{
    auto run = [name, body = std::move(body), write = std::move(write),
                arguments = std::make_tuple(std::move(arguments)...)](Context& context, CommandCall& call) {
        auto values = detail::take_all(name, call.payload, arguments, std::index_sequence_for<Readers...>{});
        if (!values)
            return call.answer.reject(std::move(values.error()));
        auto outcome =
            std::apply([&](auto&... value) { return detail::call_body(body, context, std::move(value)...); }, *values);
        if (!outcome)
            return call.answer.reject(std::move(outcome.error()));
        call.answer.settle(detail::write_answer(write, *outcome));
    };
    return HereRow<Context>{name, std::move(run)};
}

}  // namespace vellomar::shell
