/*
 * Checks how the page's embedded files are served. A table built once from the embedded assets
 * feeds serve_asset, which percent-decodes a request, splits it on either slash, and picks a key,
 * falling back to ".html", to "/index.html" under a folder, and then to the document itself. The
 * chosen stream is decompressed, and damaged streams or a missing document yield nothing.
 * percent_decode and content_type_for are also checked on their own: content type comes from the
 * leading bytes first and from the extension otherwise, except that ".svg" always wins.
 */
#include "shell/page/assets.h"
#include "shell/page/embedded_assets.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomar::shell {
namespace {

// The fixture folder tests/shell/fixtures/site, embedded by the same generator as the page.
const AssetTable& fixture()
{
    // The function-local static builds the table once and shares it across every test in this
    // file.
    static const AssetTable table(embedded_assets());
    return table;
}

// One request paired with the key and content type it must resolve to.
struct Served {
    const char* request;
    const char* key;
    const char* content_type;
};

TEST(AssetServing, PicksTheFileAndItsType)
{
    // A trailing slash after a file name, unknown names and dotted route parts all end at the
    // document, because a document exists.
    const Served cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/index.html/", "/index.html", "text/html"},
        // Routes of the page get the document.
        {"/settings", "/index.html", "text/html"},
        {"/sync", "/index.html", "text/html"},
        {"/galleries/abc", "/index.html", "text/html"},
        {"/galleries/abc/", "/index.html", "text/html"},
        {"/galleries/a.b", "/index.html", "text/html"},
        {"/missing.js", "/index.html", "text/html"},
        {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/assets/style.css", "/assets/style.css", "text/css"},
        {"/logo.svg", "/logo.svg", "image/svg+xml"},
        {"/logo%2Esvg", "/logo.svg", "image/svg+xml"},
        {"/logo%2esvg", "/logo.svg", "image/svg+xml"},
        {"/logo.png", "/logo.png", "image/png"},
        {"/%6Cogo.png", "/logo.png", "image/png"},
        // Both separators split parts; empty and "." parts name nothing.
        {"/assets\\index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/assets%5Cstyle.css", "/assets/style.css", "text/css"},
        {"//assets//index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/./logo.png", "/logo.png", "image/png"},
        // ".." never climbs out of the table: the key simply does not exist.
        {"/assets/../logo.png", "/index.html", "text/html"},
        // The ".html" and "/index.html" fallbacks.
        {"/about", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        // By extension when the bytes tell nothing.
        {"/data.json", "/data.json", "application/json"},
        {"/notes.txt", "/notes.txt", "text/plain"},
        {"/blob.bin", "/blob.bin", "application/octet-stream"},
        {"/README", "/README", "application/octet-stream"},
        {"/thing.xyz", "/thing.xyz", "text/html"},
        {"/page.html", "/page.html", "text/html"},
        // Bytes that are not UTF-8 after decoding become U+FFFD; no such file, so the document.
        {"/%FF%FE", "/index.html", "text/html"},
        {"/%zz", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("request \"") + c.request + "\"");
        auto served = serve_asset(fixture(), c.request);
        // Every case expects an answer, since the fixture table contains "/index.html".
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->key, c.key);
        EXPECT_EQ(served->content_type, c.content_type);
    }
}

TEST(AssetServing, ServesTheFilesBytesDecompressed)
{
    auto served = serve_asset(fixture(), "/assets/index-abc.js");
    ASSERT_TRUE(served.has_value());
    // The stored bytes are compressed; the served bytes must match the source text exactly.
    EXPECT_EQ(std::string(served->bytes.begin(), served->bytes.end()), "export const answer = 42;\n");

    auto png = serve_asset(fixture(), "/logo.png");
    ASSERT_TRUE(png.has_value());
    // 70 is the decompressed length; index 1 is the second byte of the PNG signature.
    ASSERT_EQ(png->bytes.size(), 70u);
    EXPECT_EQ(png->bytes[1], 'P');
}

TEST(AssetServing, WithoutADocumentUnknownPathsAreNotFound)
{
    const AssetTable& full = fixture();
    // Copies every asset except the document into a table of its own.
    std::vector<EmbeddedAsset> without_document;
    for (const auto& asset : full.assets()) {
        if (asset.key != "/index.html")
            without_document.push_back(asset);
    }
    AssetTable table(without_document);
    // With no document to fall back on, both an unknown route and "/" go unserved, while a real
    // file is still served.
    EXPECT_FALSE(serve_asset(table, "/settings").has_value());
    EXPECT_FALSE(serve_asset(table, "/").has_value());
    ASSERT_TRUE(serve_asset(table, "/logo.svg").has_value());
}

TEST(AssetServing, ADamagedStreamIsNotServed)
{
    const EmbeddedAsset* good = fixture().find("/index.html");
    ASSERT_NE(good, nullptr);
    std::vector<std::uint8_t> damaged(good->brotli.begin(), good->brotli.end());
    // Halving the compressed stream keeps the recorded size but makes decompression fail, and
    // serve_asset then returns nothing rather than partial bytes.
    damaged.resize(damaged.size() / 2);
    EmbeddedAsset broken{"/index.html", damaged, good->size};
    AssetTable table(std::span<const EmbeddedAsset>(&broken, 1));
    EXPECT_FALSE(serve_asset(table, "/").has_value());
}

TEST(AssetServing, TheTableIsSortedAndComplete)
{
    auto assets = fixture().assets();
    ASSERT_EQ(assets.size(), 13u);  // every file of the fixture folder
    // Strictly increasing keys prove the table is sorted and has no duplicate keys.
    for (std::size_t i = 1; i < assets.size(); ++i)
        EXPECT_LT(assets[i - 1].key, assets[i].key);
}

TEST(PercentDecode, DecodesAndReplacesInvalidUtf8)
{
    // Valid UTF-8 survives decoding, while each invalid byte becomes U+FFFD; the three-byte
    // surrogate gives three replacements. Malformed escapes (a trailing "%", one hex digit, or a
    // non-hex digit) are kept literally.
    const std::pair<const char*, const char*> cases[] = {
        {"/a%20b", "/a b"},
        {"/caf%C3%A9", "/caf\xC3\xA9"},
        {"/%E2%82%AC", "/\xE2\x82\xAC"},
        {"/%FF", "/\xEF\xBF\xBD"},
        {"/%C3", "/\xEF\xBF\xBD"},
        {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {"/100%", "/100%"},
        {"/%4", "/%4"},
        {"/%g0", "/%g0"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(ContentType, LeadingBytesComeFirstExceptForSvg)
{
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // Leading whitespace is skipped and the doctype matches regardless of case, so HTML bytes win
    // over a ".js" name. "<abbr>" is not taken as HTML, so the extension decides.
    EXPECT_EQ(content_type_for("/x.js", bytes("  \n<!DOCTYPE HTML><p>")), "text/html");
    EXPECT_EQ(content_type_for("/x.js", bytes("<html>")), "text/html");
    EXPECT_EQ(content_type_for("/x.js", bytes("<abbr>")), "text/javascript");
    EXPECT_EQ(content_type_for("/x.txt", bytes("\x89PNG\r\n\x1a\n....")), "image/png");
    // An ".svg" name beats HTML-looking bytes. Extensions match regardless of case, as ".SVG" and
    // ".MJS" show.
    EXPECT_EQ(content_type_for("/x.svg", bytes("<html>")), "image/svg+xml");
    EXPECT_EQ(content_type_for("/X.SVG", bytes("<svg/>")), "image/svg+xml");
    EXPECT_EQ(content_type_for("/font.woff2", bytes("wOF2....")), "font/woff2");
    EXPECT_EQ(content_type_for("/x.MJS", bytes("export {}")), "text/javascript");
    EXPECT_EQ(content_type_for("/x.jsonld", bytes("{}")), "application/ld+json");
    EXPECT_EQ(content_type_for("/x.ico", bytes("\0\0\1\0")), "image/vnd.microsoft.icon");
    // The dot is in the folder, not the file name, so there is no extension and the type falls
    // back to octet-stream.
    EXPECT_EQ(content_type_for("/a.b/file", bytes("x")), "application/octet-stream");
}

}  // namespace
}  // namespace vellomar::shell
