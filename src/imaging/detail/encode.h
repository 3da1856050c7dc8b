#pragma once

#include "base/result.h"
#include "imaging/image.h"

#include <filesystem>

namespace vellomar::imaging::detail {

// The job's encoding: creates or truncates the file, then writes the picture with the encoder whose
// row of the encoder table (encode.cpp) the extension names.
Status save_picture(const Image& image, const std::filesystem::path& path);

}  // namespace vellomar::imaging::detail
