#include "records/picture.h"

#include "records/schema.h"

namespace vellomar::records {

namespace {
// A generous guess of one picture's text, so that long lists grow their buffer only rarely.
constexpr std::size_t picture_text_estimate = 256;
}  // namespace

std::string picture_to_json(const Picture& picture) { return detail::to_compact(picture); }

std::string pictures_to_json(const std::vector<Picture>& pictures)
{
    std::string out;
    out.reserve(pictures.size() * picture_text_estimate + 2);
    detail::Codec<std::vector<Picture>>::write(out, pictures);
    return out;
}

std::string gallery_with_pictures_to_json(const GalleryWithPictures& gallery)
{
    std::string out;
    out.reserve(gallery.pictures.size() * picture_text_estimate + 512);
    detail::Codec<GalleryWithPictures>::write(out, gallery);
    return out;
}

}  // namespace vellomar::records
