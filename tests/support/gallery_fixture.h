#pragma once

// Temporary root folders with hand-made gallery folders, independent of the record writers.

#include "commands/gallery/gallery_lock.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "imaging/thumbnail.h"
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace vellomar::commands::testing {

using vellomar::commands::wait_for;
using vellomar::testing::FakeApp;
using vellomar::testing::FakeStore;

namespace fs = std::filesystem;

using vellomar::testing::TempDir;

inline void write_file(const fs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A flat-coloured picture, written by the image pipeline itself.
inline void write_picture(const fs::path& path, imaging::Size size, std::uint8_t grey, std::uint32_t bands = 3)
{
    imaging::Image image = imaging::Image::blank(size, bands, imaging::SampleFormat::U8);
    auto& samples = std::get<std::vector<std::uint8_t>>(image.samples);
    std::fill(samples.begin(), samples.end(), grey);
    if (auto saved = imaging::save_image(image, path); !saved)
        throw std::runtime_error(saved.error());
}

// The members a stored record needs; tests add or replace what they care about.
inline json::Object gallery_object(std::string id, std::string gallery_id, std::string name = "Wedding")
{
    return json::Object{
        {"id", json::Value(std::move(id))},        {"galleryId", json::Value(std::move(gallery_id))},
        {"name", json::Value(std::move(name))},    {"isPublic", json::Value(true)},
        {"hasPassword", json::Value(false)},       {"createdAt", json::Value("2024-05-01T10:00:00+00:00")},
        {"pictureCount", json::Value::integer(0)}, {"syncedToCloud", json::Value(false)},
    };
}

inline fs::path write_gallery(const fs::path& root, const std::string& folder, const json::Object& record)
{
    fs::path dir = root / folder;
    fs::create_directories(dir / "originals");
    fs::create_directories(dir / "thumbnails");
    write_file(dir / "metadata.json", json::to_pretty(json::Value(record)));
    return dir;
}

inline fs::path write_gallery(const fs::path& root, const std::string& id)
{
    return write_gallery(root, id, gallery_object(id, id));
}

inline json::Value read_metadata(const fs::path& dir)
{
    auto value = json::parse(read_file(dir / "metadata.json"));
    if (!value)
        throw std::runtime_error("metadata.json does not parse: " + value.error());
    return *value;
}

// The error text of a command's answer, or a mark that it succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result)
{
    return result ? std::string("(no error)") : result.error();
}

// Names of a folder's entries in the order the file system lists them, which is what the
// commands follow; tests that depend on order arrange their fixtures from this.
inline std::vector<std::string> listed_names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// While it lives, files can grow to `bytes` at most: a write past the limit fails as on a full
// disk, and a copy that reads an endless device fails instead of filling the disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old;
};

// A root folder holding the gallery "g" (folder, id and galleryId alike), a folder for the files
// chosen for import, and an app whose settings name the root folder.
class GalleryWithSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root);
        fs::create_directories(sources);
        dir = write_gallery(root, "g");
    }

    TempDir temp;
    fs::path root = temp.path() / "root";
    fs::path sources = temp.path() / "chosen";
    fs::path dir;
    FakeApp app{root};
};

// Entries of a gallery folder other than its record, its two folders and its lock file: what a
// command left behind.
inline std::vector<std::string> leftovers(const fs::path& gallery_dir)
{
    std::vector<std::string> names;
    for (const std::string& name : listed_names(gallery_dir))
        if (name != "metadata.json" && name != "originals" && name != "thumbnails" && name != gallery::lock_file_name)
            names.push_back(name);
    return names;
}

}  // namespace vellomar::commands::testing
