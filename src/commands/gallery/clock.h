#pragma once

// The times the gallery commands write (createdAt, uploadDate).

#include <chrono>
#include <string>

namespace vellomar::commands::gallery {

// RFC 3339 in UTC with the offset "+00:00": YYYY-MM-DDTHH:MM:SS, then a fraction only when it is
// not zero, with 3 digits for whole milliseconds, 6 for whole microseconds, else 9.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

std::string now_rfc3339();

}  // namespace vellomar::commands::gallery
