#include "commands/gallery/metadata.h"

#include "commands/gallery/files.h"

namespace vellomar::commands::gallery {

std::string metadata_path(const std::string& gallery_dir) {
    std::string path;
    path.reserve(gallery_dir.size() + sizeof metadata_file_name + 1);
    path += gallery_dir;
    path += '/';
    path += metadata_file_name;
    return path;
}

std::expected<records::Gallery, std::string> load_gallery(const std::string& gallery_dir) {
    auto text = read_utf8_file(metadata_path(gallery_dir).c_str());
    if (!text)
        return std::unexpected("Failed to read metadata: " + text.error());
    auto gallery = records::gallery_from_json(*text);
    if (!gallery)
        return std::unexpected("Failed to parse metadata: " + gallery.error());
    return gallery;
}

std::expected<void, std::string> store_gallery(const std::filesystem::path& gallery_dir,
                                               const records::Gallery& gallery) {
    // The writer cannot fail, so there is no serialisation error to report.
    auto written = replace_file_atomically(gallery_dir / metadata_file_name, records::gallery_to_pretty_json(gallery));
    if (!written)
        return std::unexpected("Failed to write metadata: " + written.error());
    return {};
}

}  // namespace vellomar::commands::gallery
