/*
 * Reads and parses a gallery folder's metadata.json, or rewrites it whole through an atomic
 * replace, prefixing each failure with the step that failed.
 */
#include "commands/gallery/metadata.h"

namespace vellomar::commands::gallery {

bool has_metadata(const Folder& gallery_dir)
{
    EntryKind kind = gallery_dir.kind(metadata_file_name);
    // Any kind but Missing or Link counts, so a link named metadata.json does not make the folder
    // a gallery.
    return kind != EntryKind::Missing && kind != EntryKind::Link;
}

Result<records::Gallery> load_gallery(const Folder& gallery_dir)
{
    // TRY returns the read failure at once, so parsing is only attempted on text that was read.
    auto text = TRY(prefixed("Failed to read metadata: ", read_utf8_file_at(gallery_dir, metadata_file_name)));
    return prefixed("Failed to parse metadata: ", records::gallery_from_json(text));
}

Status store_gallery(const Folder& gallery_dir, const records::Gallery& gallery)
{
    // The writer cannot fail, so there is no serialisation error to report.
    return prefixed("Failed to write metadata: ",
                    replace_file_atomically(gallery_dir, metadata_file_name, records::gallery_to_pretty_json(gallery)));
}

}  // namespace vellomar::commands::gallery
