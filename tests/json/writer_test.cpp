/*
 * Tests the writer: format_double's number text, quote's escaping, and the compact and pretty
 * layouts. Several tests parse what was written, so they check writer and reader together: a
 * formatted double must read back equal and non-integer, and a parsed value written in either
 * layout must parse back equal. Random cases come from fixed-seed mt19937_64 engines, so every run
 * sees the same inputs.
 */
#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <cstring>
#include <thread>

using namespace vellomar::json;

TEST(FormatDouble, FollowsTheNumberForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // Expected texts always show a fraction or an exponent. Whole values get ".0". Magnitudes
    // below 1e-5, or from 1e16 up, use exponent form with a sign and no leading zeros. The digits
    // are the fewest that read back, so 1234567890123456.7 prints as 1234567890123456.8.
    // Non-finite values become null.
    const Case cases[] = {
        {5.0, "5.0"},
        {100.0, "100.0"},
        {12.5, "12.5"},
        {0.75, "0.75"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {0.000001, "1e-6"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1234567890123456.7, "1234567890123456.8"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {2.5e20, "2.5e+20"},
        {1.25e-7, "1.25e-7"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-5.0, "-5.0"},
        {-12.5, "-12.5"},
        {-1e-6, "-1e-6"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

TEST(FormatDouble, ReadsBackTheSameDouble)
{
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Random bit patterns reach subnormals, negative zero and every exponent; non-finite ones
        // are skipped because they print as null, which cannot read back as a double.
        if (!std::isfinite(d))
            continue;
        std::string text = format_double(d);
        auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(value->as_double(), d) << text;
        // Whole doubles carry ".0", so the reader must never take a formatted double for an
        // integer.
        EXPECT_FALSE(value->as_number().integer) << text;
    }
}

TEST(Quote, EscapesOnlyWhatItMust)
{
    EXPECT_EQ(quote(""), R"("")");
    // The slash is left as is; only the quote, the backslash and bytes below 0x20 are escaped, so
    // 0x7F below passes through raw.
    EXPECT_EQ(quote("plain / text"), R"("plain / text")");
    EXPECT_EQ(quote("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
    EXPECT_EQ(quote(std::string("\x00\x01\x1f", 3)), R"("\u0000\u0001\u001f")");
    EXPECT_EQ(quote("\x7f"), "\"\x7f\"");
    EXPECT_EQ(quote("caf\xC3\xA9 \xF0\x9F\x93\xB7"), "\"caf\xC3\xA9 \xF0\x9F\x93\xB7\"");
    EXPECT_EQ(quote("C:\\Users\\studio"), R"("C:\\Users\\studio")");
}

TEST(Writer, CompactHasNoBlanks)
{
    Value v(Object{
        {"b", Value(Array{Value::integer(1), Value::number(2.5), Value(), Value(true)})},
        {"a", Value("x y")},
        {"c", Value(Object{})},
        {"d", Value(Array{})},
    });
    // The members were given as b, a, c, d and come out as a, b, c, d, so objects are written in
    // key order; integer(1) prints as 1 while number(2.5) keeps its fraction.
    EXPECT_EQ(to_compact(v), R"({"a":"x y","b":[1,2.5,null,true],"c":{},"d":[]})");
}

TEST(Writer, PrettyUsesTwoBlanksPerLevel)
{
    Value v(Object{
        {"settings", Value(Object{
                         {"owner", Value(Object{{"name", Value("N")}, {"email", Value("e")}})},
                         {"apiKey", Value()},
                         {"list", Value(Array{Value::integer(1), Value(Array{})})},
                         {"empty", Value(Object{})},
                     })},
    });
    // Indentation grows by two blanks per level, and empty containers stay on one line as {} and
    // []. Each key is followed by a colon and one blank, and no newline follows the last brace.
    EXPECT_EQ(to_pretty(v),
              "{\n"
              "  \"settings\": {\n"
              "    \"apiKey\": null,\n"
              "    \"empty\": {},\n"
              "    \"list\": [\n"
              "      1,\n"
              "      []\n"
              "    ],\n"
              "    \"owner\": {\n"
              "      \"email\": \"e\",\n"
              "      \"name\": \"N\"\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(to_pretty(Value(Object{})), "{}");
    EXPECT_EQ(to_pretty(Value(Array{})), "[]");
    // A top-level string gets no layout, and its newline is written as the \n escape.
    EXPECT_EQ(to_pretty(Value("a\nb")), R"("a\nb")");
}

TEST(Writer, WhatIsWrittenParsesBackEqual)
{
    const char* texts[] = {
        R"({"a":[1,2.5,-0,1e-400,"x\u0001"],"b":{"c":{"d":null}},"e":"\u00e9"})",
        R"([[],{},[{}],"\"\\/"])",
    };
    for (const char* text : texts) {
        auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(parse(to_compact(*value)), *value);
        EXPECT_EQ(parse(to_pretty(*value)), *value);
    }
}

// The writer keeps the last number it formatted per thread; the first number on a fresh thread
// must not be taken for a cached one.
TEST(FormatDouble, FirstNumberOnAFreshThreadHasItsText)
{
    struct Case {
        double value;
        const char* text;
    };
    // 0.0 and -0.0 compare equal as doubles yet need different texts, so each is checked as the
    // very first call on a new thread.
    for (const Case& c : {Case{0.0, "0.0"}, Case{-0.0, "-0.0"}, Case{1.0, "1.0"}, Case{1e16, "1e+16"}}) {
        std::string first;
        // join() returns only after the thread has set first, so the check reads a finished value.
        std::thread([&] { first = format_double(c.value); }).join();
        EXPECT_EQ(first, c.text);
    }
}

// The escape scan reads whole words: a byte to escape must be found at every place relative to
// the word and block boundaries, the last partial block included.
TEST(Quote, EscapesAtEveryPositionOfShortTexts)
{
    struct Escape {
        char byte;
        const char* text;
    };
    for (const Escape& e : {Escape{'"', "\\\""}, Escape{'\\', "\\\\"}, Escape{'\x01', "\\u0001"},
                            Escape{'\x1f', "\\u001f"}, Escape{'\n', "\\n"}}) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = e.byte;
                // Example: the quote byte at position 1 of a length-3 text gives a"a, and the
                // expected output is "a\"a" with the surrounding quotes.
                const std::string expected =
                    "\"" + std::string(at, 'a') + e.text + std::string(length - at - 1, 'a') + "\"";
                ASSERT_EQ(quote(text), expected) << "length " << length << ", position " << at;
            }
        }
    }
}

// Whatever is written reads back with our reader as the same texts and the same doubles.
TEST(Writer, RandomTextsAndNumbersRoundTrip)
{
    std::mt19937_64 random(2026);
    // Mostly plain letters, with the bytes that need an escape and some UTF-8 mixed in.
    const std::string pieces[] = {"a",
                                  "b",
                                  "Z",
                                  " ",
                                  "\"",
                                  "\\",
                                  "/",
                                  "\n",
                                  "\t",
                                  "\x01",
                                  "\x1f",
                                  "\x7f",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x93\xB7"};
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::string> texts;
        std::vector<double> numbers;
        Array items;
        // n starts at a random 0 to 5 and counts down to 0, so each round has 1 to 6 text-number
        // pairs.
        for (int n = static_cast<int>(random() % 6); n >= 0; --n) {
            std::string text;
            // Each text has 0 to 47 pieces, so empty texts occur too.
            for (auto len = random() % 48; len > 0; --len)
                text += pieces[random() % std::size(pieces)];
            texts.push_back(text);
            std::uint64_t bits = random();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d))
                d = static_cast<double>(bits % 100000) / 100.0;
            numbers.push_back(d);
            items.emplace_back(text);
            // Texts and numbers alternate, so text k sits at index 2k and its number at 2k + 1,
            // which the checks below rely on.
            items.push_back(Value::number(d));
        }
        const Value value(Object{{"items", Value(items)}});
        for (const std::string& written : {to_compact(value), to_pretty(value)}) {
            auto back = parse(written);
            ASSERT_TRUE(back.has_value()) << back.error() << " in " << written;
            const Array& read = back->find("items")->as_array();
            ASSERT_EQ(read.size(), 2 * texts.size()) << written;
            for (std::size_t k = 0; k < texts.size(); ++k) {
                ASSERT_EQ(read[2 * k].as_string(), texts[k]) << written;
                ASSERT_EQ(read[2 * k + 1].as_double(), numbers[k]) << written;
            }
        }
    }
}
