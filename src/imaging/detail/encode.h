#pragma once

#include "base/result.h"
#include "imaging/image.h"

#include <filesystem>

namespace vellomar::imaging::detail {

// Step 4 of the job: creates or truncates the file, then writes the picture with the encoder that
// the extension names and the settings of the format table.
Status save_picture(const Image& image, const std::filesystem::path& path);

} // namespace vellomar::imaging::detail
