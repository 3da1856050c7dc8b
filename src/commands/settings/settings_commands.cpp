#include "commands/settings/settings_commands.h"

#include "base/file_system.h"
#include "base/utf8.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::commands {

namespace fs = std::filesystem;

namespace {

// The temporary file's name: as the gallery commands name theirs.
constexpr std::string_view temporary_prefix = ".vellomar-";
constexpr std::string_view temporary_mark = ".tmp";

// Commands run in parallel on worker threads: each line goes out in one locked write and is
// flushed at once, so lines never mix and none is lost when the process is killed.
void write_line(std::FILE* stream, std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    flockfile(stream);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
    funlockfile(stream);
}

enum class Report { No, Yes };

// Adds a folder to the page's file access. Without the window "main" there is nothing to widen
// and nothing is said.
void widen(AppHandle& app, const std::string& folder, Report report)
{
    auto result = app.allow_folder(fs::path(folder));
    if (!result || report == Report::No)
        return;
    if (*result)
        write_line(stdout, "Successfully granted filesystem access to: " + folder);
    else
        write_line(stderr, "Warning: Could not grant filesystem access to " + folder + ": " + result->error());
}

// A path's components for comparison: repeated and trailing separators and inner "." count for
// nothing, so "a//b/./c/" equals "a/b/c"; nothing is resolved against the file system.
std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    const bool absolute = path.starts_with('/');
    if (absolute)
        parts.push_back("/");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == ".") {
            // Only a leading "." of a relative path is kept: "./a" is not "a".
            if (start == 0)
                parts.push_back(part);
        } else if (!part.empty()) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The extension of the path's file name, or nothing: no file name (a path ending in ".." or a
// root), no dot, or a name whose only dot is its first character.
std::optional<std::string_view> extension_of(std::string_view path)
{
    const auto parts = components(path);
    if (parts.empty())
        return std::nullopt;
    const std::string_view name = parts.back();
    if (name == "/" || name == "." || name == "..")
        return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

// Copies the file at `source` into `folder` as `name` through a temporary file renamed into
// place: the copy that the stored settings name is always a whole picture, the old or the new.
Result<void, base::Errno> copy_whole(const fs::path& source, const fs::path& folder, const fs::path& name)
{
    auto in = TRY(base::open_at(AT_FDCWD, source.c_str(), O_RDONLY));
    auto into = TRY(base::open_at(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY));
    // The copy itself under another name (a link to it): nothing to import, and it stays as it is.
    const struct stat from = TRY(base::status_of(in.get()));
    struct stat to {};
    if (::fstatat(into.get(), name.c_str(), &to, 0) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return std::unexpected(EEXIST);
    auto out = TRY(base::TemporaryFile::create(into.get(), temporary_prefix, temporary_mark));
    TRY(base::copy_to_end(in.get(), out.fd()));
    return out.commit(name.c_str());
}

// Copies the owner's watermark into the application data folder and answers the copy's path,
// or nothing when the setting stays as it is.
std::optional<std::string> import_watermark(const std::string& source_text, const fs::path& data_dir)
{
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);

    const fs::path source(source_text);
    std::error_code status_error;
    const auto status = fs::status(source, status_error);
    if (status_error || !fs::exists(status))
        return std::nullopt;
    // A pipe would block the copy and a device never end it.
    if (!fs::is_regular_file(status)) {
        write_line(stderr, "Failed to copy watermark: not a regular file");
        return std::nullopt;
    }

    const auto extension = extension_of(source_text);
    const std::string_view chosen = extension && base::is_valid_utf8(*extension) ? *extension : std::string_view("png");
    const fs::path destination = data_dir / ("watermark." + std::string(chosen));

    // Saving the answer of an earlier save again: the setting already names the copy.
    if (components(source_text) == components(destination.native()))
        return std::nullopt;

    if (auto copied = copy_whole(source, data_dir, destination.filename()); !copied) {
        write_line(stderr,
                   "Failed to copy watermark: " + std::error_code(copied.error(), std::system_category()).message());
        return std::nullopt;
    }
    std::string destination_text = base::lossy_utf8(destination.native());
    write_line(stdout, "Copied watermark to " + destination_text);
    return destination_text;
}

}  // namespace

Result<records::AppSettings> get_settings(AppHandle& app)
{
    auto stored = TRY(read_stored_settings(app));

    records::AppSettings settings;
    if (stored) {
        // A value the reader refuses counts as no settings at all; the page starts over.
        if (auto read = records::app_settings_from_json(*stored))
            settings = std::move(*read);
    }

    // A key left in the file by an older version is answered until the credential store has one.
    if (auto key = app.credentials().read(); key && *key)
        settings.api_key = std::move(**key);

    if (settings.local_root_folder)
        widen(app, *settings.local_root_folder, Report::Yes);
    if (auto data_dir = app.app_data_dir())
        widen(app, data_dir->native(), Report::No);

    return settings;
}

Result<records::AppSettings> save_settings(AppHandle& app, records::AppSettings settings)
{
    // Refused before anything is done: a key of 64 MiB or more overflows the credential store's
    // message bus, which then ends the process.
    if (settings.api_key && settings.api_key->size() > max_api_key_size)
        return failure("Failed to save settings: the access key is longer than " + std::to_string(max_api_key_size)
                       + " bytes");

    auto store = TRY(open_settings_store(app));

    const auto data_dir = app.app_data_dir();
    if (data_dir) {
        std::error_code ignored;
        fs::create_directories(*data_dir, ignored);
        widen(app, data_dir->native(), Report::No);
    }

    if (settings.local_root_folder)
        widen(app, *settings.local_root_folder, Report::Yes);

    if (settings.owner && !settings.owner->watermark_path.empty() && data_dir) {
        if (auto copy = import_watermark(settings.owner->watermark_path, *data_dir))
            settings.owner->watermark_path = std::move(*copy);
    }

    auto& credentials = app.credentials();
    TRY(prefixed("Failed to save settings: ",
                 settings.api_key ? credentials.replace(*settings.api_key) : credentials.remove()));

    // The key lives only in the credential store; the file keeps everything else.
    records::AppSettings without_key = settings;
    without_key.api_key.reset();
    store->set(settings_key, records::app_settings_to_value(without_key));

    TRY(prefixed("Failed to save settings: ", store->save()));

    return settings;
}

Result<std::nullptr_t> select_folder() { return nullptr; }

}  // namespace vellomar::commands
