#include "commands/gallery/clock.h"

#include <charconv>
#include <cstdint>
#include <cstring>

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
    auto whole = floor<seconds>(ns);
    long long fraction = (ns - whole).count();

    // A listing stamps thousands of pictures within the same second; the calendar part is worked
    // out once per second and thread.
    thread_local sys_seconds cached_second = sys_seconds::min();
    thread_local std::string cached_prefix;
    if (whole != cached_second) {
        auto day = floor<days>(whole);
        year_month_day date{day};
        hh_mm_ss clock{whole - day};
        cached_prefix.clear();
        append_padded(cached_prefix, static_cast<int>(date.year()), 4);
        cached_prefix.push_back('-');
        append_padded(cached_prefix, static_cast<unsigned>(date.month()), 2);
        cached_prefix.push_back('-');
        append_padded(cached_prefix, static_cast<unsigned>(date.day()), 2);
        cached_prefix.push_back('T');
        append_padded(cached_prefix, clock.hours().count(), 2);
        cached_prefix.push_back(':');
        append_padded(cached_prefix, clock.minutes().count(), 2);
        cached_prefix.push_back(':');
        append_padded(cached_prefix, clock.seconds().count(), 2);
        cached_second = whole;
    }

    char text[48];
    std::size_t length = cached_prefix.size();
    cached_prefix.copy(text, length);
    if (fraction != 0) {
        int digits = 9;
        if (fraction % 1'000'000 == 0) {
            fraction /= 1'000'000;
            digits = 3;
        } else if (fraction % 1'000 == 0) {
            fraction /= 1'000;
            digits = 6;
        }
        text[length++] = '.';
        for (int i = digits - 1; i >= 0; --i, fraction /= 10)
            text[length + static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
        length += static_cast<std::size_t>(digits);
    }
    std::memcpy(text + length, "+00:00", 6);
    return std::string(text, length + 6);
}

std::string now_rfc3339() {
    return rfc3339_utc(std::chrono::system_clock::now());
}

}  // namespace vellomar::commands::gallery
