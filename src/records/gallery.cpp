/*
 * Converts Gallery records to indented or compact JSON text and parses them back, with each
 * function simply forwarding to the shared detail helpers from conversions.h.
 */
#include "records/gallery.h"

#include "records/conversions.h"
#include "records/schema.h"

namespace vellomar::records {

std::string gallery_to_pretty_json(const Gallery& gallery) { return detail::to_pretty(gallery); }

std::string gallery_to_json(const Gallery& gallery) { return detail::to_compact(gallery); }

// The whole vector goes to the helper in one call, so the array text is built there rather than by
// joining gallery_to_json results.
std::string galleries_to_json(const std::vector<Gallery>& galleries) { return detail::to_compact(galleries); }

Result<Gallery> gallery_from_json(std::string_view text) { return detail::from_text<Gallery>(text); }

}  // namespace vellomar::records
