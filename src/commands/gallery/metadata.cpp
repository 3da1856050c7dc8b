#include "commands/gallery/metadata.h"

namespace vellomar::commands::gallery {

bool has_metadata(const Folder& gallery_dir) {
    EntryKind kind = gallery_dir.kind(metadata_file_name);
    return kind != EntryKind::Missing && kind != EntryKind::Link;
}

std::expected<records::Gallery, std::string> load_gallery(const Folder& gallery_dir) {
    auto text = read_utf8_file_at(gallery_dir, metadata_file_name);
    if (!text)
        return std::unexpected("Failed to read metadata: " + text.error());
    auto gallery = records::gallery_from_json(*text);
    if (!gallery)
        return std::unexpected("Failed to parse metadata: " + gallery.error());
    return gallery;
}

std::expected<void, std::string> store_gallery(const Folder& gallery_dir, const records::Gallery& gallery) {
    // The writer cannot fail, so there is no serialisation error to report.
    auto written = replace_file_atomically(gallery_dir, metadata_file_name, records::gallery_to_pretty_json(gallery));
    if (!written)
        return std::unexpected("Failed to write metadata: " + written.error());
    return {};
}

}  // namespace vellomar::commands::gallery
