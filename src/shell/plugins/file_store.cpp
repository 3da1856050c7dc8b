/*
 * Keeps JSON key-value stores in memory and writes each one whole to its file by an atomic
 * replace. StoreRegistry hands out one shared FileStore per file name in the application data
 * folder and reads the file only at the first opening. save_all writes every opened store. Each
 * store guards its entries with its own mutex. The registry holds its own mutex while saving, so
 * no store is opened during that write.
 */
#include "shell/plugins/file_store.h"

#include "json/reader.h"
#include "json/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vellomar::shell::plugins {

namespace fs = std::filesystem;

namespace {

json::Object read_entries(const fs::path& path)
{
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    // A read error other than reaching the end gives an empty store, like an unreadable file.
    if (!in && !in.eof())
        return {};
    auto value = json::parse(text.view());
    // A parse failure, or a valid document that is not an object, gives an empty store; the next
    // save overwrites the file.
    if (!value || !value->is_object())
        return {};
    return std::move(value->as_object());
}

std::string write_error(const fs::path& path, int error)
{
    return "cannot write " + path.string() + ": " + std::strerror(error);
}

bool write_all(int fd, std::string_view text)
{
    // A write may take only part of the text, so the loop resumes at the first unwritten byte and
    // retries a call interrupted by a signal.
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A temporary file beside the target, flushed to the disk and renamed over it: readers and a
// crash see the old file or the new one. The folder is synced too, so the rename itself lasts.
std::expected<void, std::string> replace_file(const fs::path& path, std::string_view text)
{
    fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return std::unexpected(write_error(path, error.value()));
    }

    // The hidden temporary file sits in the target's folder, so the rename stays within one file
    // system. mkostemp replaces the six X's with a unique suffix, e.g. "settings.json" gives
    // ".settings.json.a1B2c3".
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(write_error(path, errno));
    // Closes and removes the temporary file, so a failed write leaves nothing beside the target.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(write_error(path, error));
    };
    // The fsync makes the new bytes durable before they take the target's name.
    if (!write_all(fd, text) || ::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(write_error(path, error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(write_error(path, error));
    }

    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is not reported, because the new file is already in
    // place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

bool is_plain_file_name(std::string_view name)
{
    // Refuses names that would leave the folder or name the folder itself, e.g. "a/b", "..", ""
    // and names holding a NUL byte.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

}  // namespace

FileStore::FileStore(fs::path path, json::Object entries)
    : m_path(std::move(path))
    , m_entries(std::move(entries))
{
}

std::expected<std::shared_ptr<FileStore>, std::string> FileStore::open(fs::path path)
{
    auto entries = read_entries(path);
    // Never fails: an unreadable file only gives an empty store. The constructor is private, so
    // make_shared cannot reach it.
    return std::shared_ptr<FileStore>(new FileStore(std::move(path), std::move(entries)));
}

std::optional<json::Value> FileStore::get(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    // Returns a copy, so the caller's value stays valid after later sets.
    return found->second;
}

void FileStore::set(std::string_view key, json::Value value)
{
    std::lock_guard lock(m_mutex);
    // Only memory changes; nothing reaches the disk until save.
    m_entries.insert_or_assign(std::string(key), std::move(value));
}

std::expected<void, std::string> FileStore::save()
{
    // Held through the write, so two saves cannot interleave and each writes the content of
    // its own moment.
    std::lock_guard lock(m_mutex);
    std::string text = json::to_pretty(json::Value(m_entries));
    return replace_file(m_path, text);
}

StoreRegistry::StoreRegistry(std::optional<fs::path> folder)
    : m_folder(std::move(folder))
{
}

std::expected<std::shared_ptr<FileStore>, std::string> StoreRegistry::open(std::string_view file_name)
{
    // The name is checked before the folder, so a bad name is reported even when there is no
    // folder.
    if (!is_plain_file_name(file_name))
        return std::unexpected("invalid store file name: " + std::string(file_name));
    if (!m_folder)
        return std::unexpected(std::string("no application data folder"));

    std::lock_guard lock(m_mutex);
    // A name opened before returns the same shared store, so all holders see each other's sets.
    if (auto found = m_stores.find(file_name); found != m_stores.end())
        return found->second;
    auto store = FileStore::open(*m_folder / file_name);
    if (!store)
        return std::unexpected(store.error());
    m_stores.emplace(std::string(file_name), *store);
    return *store;
}

std::expected<void, std::string> StoreRegistry::save_all()
{
    std::lock_guard lock(m_mutex);
    std::string errors;
    for (auto& [name, store] : m_stores) {
        // A failing store does not stop the others; e.g. two failures join as "cannot write …a: …;
        // cannot write …b: …".
        if (auto saved = store->save(); !saved) {
            if (!errors.empty())
                errors += "; ";
            errors += saved.error();
        }
    }
    if (!errors.empty())
        return std::unexpected(errors);
    return {};
}

}  // namespace vellomar::shell::plugins
