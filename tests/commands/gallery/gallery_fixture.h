#pragma once

// Temporary root folders with hand-made gallery folders, independent of the record writers.

#include "fake_app.h"
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vellomar::commands::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vellomar-gallery-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

inline void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The members a stored record needs; tests add or replace what they care about.
inline json::Object gallery_object(std::string id, std::string gallery_id, std::string name = "Wedding") {
    return json::Object{
        {"id", json::Value(std::move(id))},
        {"galleryId", json::Value(std::move(gallery_id))},
        {"name", json::Value(std::move(name))},
        {"isPublic", json::Value(true)},
        {"hasPassword", json::Value(false)},
        {"createdAt", json::Value("2024-05-01T10:00:00+00:00")},
        {"pictureCount", json::Value::integer(0)},
        {"syncedToCloud", json::Value(false)},
    };
}

inline fs::path write_gallery(const fs::path& root, const std::string& folder, const json::Object& record) {
    fs::path dir = root / folder;
    fs::create_directories(dir / "originals");
    fs::create_directories(dir / "thumbnails");
    write_file(dir / "metadata.json", json::to_pretty(json::Value(record)));
    return dir;
}

inline fs::path write_gallery(const fs::path& root, const std::string& id) {
    return write_gallery(root, id, gallery_object(id, id));
}

inline json::Value read_metadata(const fs::path& dir) {
    auto value = json::parse(read_file(dir / "metadata.json"));
    if (!value)
        throw std::runtime_error("metadata.json does not parse: " + value.error());
    return *value;
}

// Names of a folder's entries in the order the file system lists them, which is what the
// commands follow; tests that depend on order arrange their fixtures from this.
inline std::vector<std::string> listed_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace vellomar::commands::testing
