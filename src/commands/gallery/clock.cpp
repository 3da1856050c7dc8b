#include "commands/gallery/clock.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace vellomar::commands::gallery {

namespace {

// "00" to "99", for writing two digits at a time.
constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// value in exactly `width` digits; value is below 10 to the width.
void put_digits(char* out, long long value, int width)
{
    for (; width >= 2; width -= 2, value /= 100)
        std::memcpy(out + width - 2, &digit_pairs[static_cast<std::size_t>(2 * (value % 100))], 2);
    if (width == 1)
        out[0] = static_cast<char>('0' + value);
}

// value's decimal digits, with zeros in front up to `width` characters.
char* put_padded(char* out, long long value, int width)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    for (auto length = end - buffer; length < width; ++length)
        *out++ = '0';
    std::memcpy(out, buffer, static_cast<std::size_t>(end - buffer));
    return out + (end - buffer);
}

// "YYYY-MM-DDTHH:MM:SS" of one second.
struct SecondText {
    std::chrono::sys_seconds second = std::chrono::sys_seconds::min();
    char text[48];
    std::size_t size = 0;
};

void describe_second(SecondText& out, std::chrono::sys_seconds whole)
{
    using namespace std::chrono;
    auto day = floor<days>(whole);
    year_month_day date{day};
    hh_mm_ss clock{whole - day};
    char* at = out.text;
    at = put_padded(at, static_cast<int>(date.year()), 4);
    *at++ = '-';
    at = put_padded(at, static_cast<unsigned>(date.month()), 2);
    *at++ = '-';
    at = put_padded(at, static_cast<unsigned>(date.day()), 2);
    *at++ = 'T';
    at = put_padded(at, clock.hours().count(), 2);
    *at++ = ':';
    at = put_padded(at, clock.minutes().count(), 2);
    *at++ = ':';
    at = put_padded(at, clock.seconds().count(), 2);
    out.size = static_cast<std::size_t>(at - out.text);
    out.second = whole;
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    auto ns = time_point_cast<nanoseconds>(time);
    auto whole = floor<seconds>(ns);
    long long fraction = (ns - whole).count();

    // A listing stamps thousands of pictures within the same second; the calendar part is worked
    // out once per second and thread.
    thread_local SecondText cached;
    if (whole != cached.second)
        describe_second(cached, whole);

    char text[48];
    std::size_t length = cached.size;
    std::memcpy(text, cached.text, length);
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
        put_digits(text + length, fraction, digits);
        length += static_cast<std::size_t>(digits);
    }
    std::memcpy(text + length, "+00:00", 6);
    return std::string(text, length + 6);
}

std::string now_rfc3339() { return rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace vellomar::commands::gallery
