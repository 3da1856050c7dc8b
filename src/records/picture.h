#pragma once

// Picture and GalleryWithPictures: answer forms only, never read back.

#include "records/gallery.h"

#include <optional>
#include <string>
#include <vector>

namespace vellomar::records {

struct Picture {
    std::string id;
    std::string reference_number;
    std::string original_file_name;
    std::string thumbnail_path;
    std::optional<double> price;
    std::string upload_date;
    bool synced_to_cloud = false;

    friend bool operator==(const Picture&, const Picture&) = default;
};

// The get_gallery answer: the gallery's fifteen members, then "pictures".
struct GalleryWithPictures {
    Gallery gallery;
    std::vector<Picture> pictures;

    friend bool operator==(const GalleryWithPictures&, const GalleryWithPictures&) = default;
};

std::string picture_to_json(const Picture& picture);
// "[" + picture texts separated by "," + "]" (the upload_pictures answer).
std::string pictures_to_json(const std::vector<Picture>& pictures);
std::string gallery_with_pictures_to_json(const GalleryWithPictures& gallery);

}  // namespace vellomar::records
