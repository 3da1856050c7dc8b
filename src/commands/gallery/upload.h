#pragma once

// Picture import: copies picture files into a gallery and makes their watermarked thumbnails.

#include "base/result.h"
#include "commands/app_handle.h"
#include "commands/task.h"
#include "records/picture.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::commands::gallery {

// How the thumbnails of an import are made: a few ahead of the file being committed, or each one
// after its original was copied. The answer and the gallery folder are the same either way.
enum class Pipeline { Ahead, OneAtATime };

// Imports the files in the order given: each is copied into originals/ under its own file name,
// then its thumbnail, made on the blocking pool from the source file, is put in place. When the
// gallery has no cover yet, the first imported picture becomes it. The first file that fails ends
// the import: it leaves nothing of its own in the gallery, the files before it stay imported (the
// cover is set from them), thumbnails made ahead for the files after it are dropped, and the error
// text ends with " (file <k> of <n>: <path as given>)".
Task<Result<std::vector<records::Picture>>> import_pictures(AppHandle& app, std::string_view gallery_id,
                                                            const std::vector<std::string>& file_paths,
                                                            Pipeline pipeline);

// The command: import_pictures with the thumbnails made ahead.
Task<Result<std::vector<records::Picture>>> upload_pictures(AppHandle& app, std::string_view gallery_id,
                                                            const std::vector<std::string>& file_paths);

// The processors this process may run on.
std::size_t processors_available();

// How many thumbnails an import makes at once: one per processor available, within a memory budget
// for the decoded pictures.
std::size_t thumbnails_at_once();

}  // namespace vellomar::commands::gallery
