#include "commands/gallery/clock.h"

#include <charconv>
#include <cstdint>

namespace vellomar::commands::gallery {

namespace {

void append_padded(std::string& out, long long value, int width) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    for (auto length = end - buffer; length < width; ++length)
        out.push_back('0');
    out.append(buffer, end);
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto ns = time_point_cast<nanoseconds>(time);
    auto day = floor<days>(ns);
    year_month_day date{day};
    auto in_day = ns - day;
    auto secs = floor<seconds>(in_day);
    long long fraction = (in_day - secs).count();
    hh_mm_ss clock{secs};

    std::string out;
    out.reserve(38);
    append_padded(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    append_padded(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    append_padded(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    append_padded(out, clock.hours().count(), 2);
    out.push_back(':');
    append_padded(out, clock.minutes().count(), 2);
    out.push_back(':');
    append_padded(out, clock.seconds().count(), 2);
    if (fraction != 0) {
        out.push_back('.');
        if (fraction % 1'000'000 == 0)
            append_padded(out, fraction / 1'000'000, 3);
        else if (fraction % 1'000 == 0)
            append_padded(out, fraction / 1'000, 6);
        else
            append_padded(out, fraction, 9);
    }
    out += "+00:00";
    return out;
}

std::string now_rfc3339() {
    return rfc3339_utc(std::chrono::system_clock::now());
}

}  // namespace vellomar::commands::gallery
