// vellomar-invoke COMMAND [ARGS_JSON]
//
// Runs one command of the program through the same command table and plug-ins as the window, but
// without a window: so no folder is added to a page's file access. Prints the compact answer on
// standard output and exits 0, or prints the error text on standard error and exits 1. The stores
// changed during the run are written at exit, as the application writes them when its window closes.
//
// `plugin:fs|read_file` writes the file's bytes to standard output; `plugin:fs|write_file` takes
// the bytes to write from standard input.

#include "app/command_table.h"
#include "base/file_io.h"
#include "imaging/library_messages.h"
#include "json/reader.h"
#include "shell/core.h"

#include <array>
#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

using namespace vellomar;

int fail(const std::string& text)
{
    std::cerr << text << "\n" << std::flush;
    return 1;
}

int copy_to_stdout(int fd)
{
    std::vector<std::byte> buffer(1 << 20);
    for (;;) {
        auto n = base::read_some(fd, buffer);
        if (!n)
            return fail("cannot read the file");
        if (*n == 0)
            break;
        std::cout.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(*n));
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    imaging::route_library_messages(imaging::LibraryMessages::Dropped);
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: vellomar-invoke COMMAND [ARGS_JSON]\n";
        return 2;
    }
    std::string name = argv[1];
    json::Value args = json::Object{};
    if (argc == 3) {
        auto parsed = json::parse(argv[2]);
        if (!parsed) {
            std::cerr << "vellomar-invoke: ARGS_JSON is not JSON: " << parsed.error() << "\n";
            return 2;
        }
        args = std::move(*parsed);
    }

    // No window, so the command bodies never add a folder to the scope.
    auto created =
        shell::Core::create(shell::build_core_context(),
                            std::array{shell::Core::store_entry(), shell::Core::fs_entry()}, app::app_command_table());
    if (!created)
        return fail(created.error());
    shell::Core& core = **created;
    shell::FsPlugin& fs = *core.fs();

    int code = 0;
    if (name == "plugin:fs|read_file") {
        auto fd = fs.open_for_reading(args);
        code = fd ? copy_to_stdout(fd->get()) : fail(fd.error());
    } else if (name == "plugin:fs|write_file") {
        std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        auto written = fs.write(args, std::as_bytes(std::span(bytes)));
        if (written)
            std::cout << "null\n";
        code = written ? 0 : fail(written.error());
    } else {
        std::promise<shell::Answer> answered;
        auto answer = answered.get_future();
        shell::CommandCall call{name, std::move(args), shell::AnswerChannel([&answered](shell::Answer a) {
                                    answered.set_value(std::move(a));
                                })};
        core.dispatch(call);
        auto result = answer.get();
        if (result) {
            std::cout << *result << "\n" << std::flush;
        } else {
            code = fail(result.error());
        }
    }

    core.runtime().join();
    core.host().exit_all();
    return code;
}
