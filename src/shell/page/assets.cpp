/*
 * Maps web view request paths to entries of the embedded, Brotli-compressed page file table and
 * decompresses the chosen entry. serve_asset normalises the path with asset_key, tries that key
 * and then three fallback keys through the sorted AssetTable, and decompresses the match. It then
 * picks a content type with content_type_for, from the decoded requested path and the decompressed
 * bytes. No state is shared between calls: each request decodes, looks up and decompresses afresh.
 */
#include "shell/page/assets.h"

#include "base/utf8.h"
#include "json/text.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

namespace vellomar::shell {

// Binary search on key: the table must be sorted by key, or entries that exist can be missed.
const EmbeddedAsset* AssetTable::find(std::string_view key) const
{
    auto it = std::lower_bound(m_assets.begin(), m_assets.end(), key,
                               [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.key < wanted; });
    // lower_bound only gives the first key not less than the wanted one, so an exact comparison is
    // still needed.
    if (it == m_assets.end() || it->key != key)
        return nullptr;
    return &*it;
}

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// An HTML document starts, after blanks, with a doctype or an element tag of HTML.
bool looks_like_html(std::span<const std::uint8_t> bytes)
{
    // Only the first 512 bytes are scanned, so a long file costs no more than a short one.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
    auto start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    static constexpr std::array<std::string_view, 14> openings = {
        "<!doctype html", "<html", "<head",  "<body", "<script", "<iframe", "<h1",
        "<div",           "<font", "<table", "<a",    "<style",  "<title",  "<b",
    };
    for (std::string_view opening : openings) {
        if (!starts_with_ignoring_case(text, opening))
            continue;
        // The tag's name must end there: "<a" must not match "<abbr".
        if (text.size() == opening.size())
            return false;
        char next = text[opening.size()];
        // Only a blank or ">" may follow the tag name; "<a/" or "<a\f" does not count as HTML.
        if (next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r')
            return true;
    }
    return false;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t offset = 0)
{
    return bytes.size() >= offset + signature.size()
           && std::memcmp(bytes.data() + offset, signature.data(), signature.size()) == 0;
}

// The types that the leading bytes tell: the document and the raster and font formats a page
// ships. Text formats (scripts, style sheets, JSON) have no signature and go by extension.
std::optional<std::string_view> type_from_bytes(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (starts_with_bytes(bytes, "\xff\xd8\xff"sv))
        return "image/jpeg";
    if (starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv))
        return "image/gif";
    // WebP keeps its mark at offset 8, after the four-byte RIFF chunk size.
    if (starts_with_bytes(bytes, "RIFF"sv) && starts_with_bytes(bytes, "WEBP"sv, 8))
        return "image/webp";
    if (starts_with_bytes(bytes, "wOF2"sv))
        return "font/woff2";
    if (starts_with_bytes(bytes, "wOFF"sv))
        return "font/woff";
    // Checked last, after every binary signature, so a binary file is never taken for HTML.
    if (looks_like_html(bytes))
        return "text/html";
    return std::nullopt;
}

std::string_view type_from_extension(std::string_view path)
{
    // Only the last path part counts, so a dot in a folder name ("/v1.2/app") is not taken as an
    // extension.
    auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table = {{
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"html", "text/html"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"csv", "text/csv"},
        {"ico", "image/vnd.microsoft.icon"},
        {"svg", "image/svg+xml"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
    }};
    for (const auto& [known, type] : table) {
        if (extension == known)
            return type;
    }
    // An extension the table lacks is served as HTML; a name without a dot gets octet-stream
    // instead.
    return "text/html";
}

}  // namespace

std::string percent_decode(std::string_view path)
{
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A "%" needs two characters after it to decode; otherwise it and what follows are copied
        // unchanged.
        if (path[i] == '%' && i + 2 < path.size()) {
            int hi = json::hex_value(path[i + 1]);
            int lo = json::hex_value(path[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(path[i]);
    }

    // One U+FFFD for each byte that starts no well-formed sequence.
    return base::lossy_utf8(bytes, base::Replace::EachByte);
}

std::string asset_key(std::string_view request_path)
{
    // Only one trailing "/" is dropped before decoding, so "/docs/" and "/docs" give the same key.
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.empty())
        path = "index.html";
    else
        path.erase(0, 1);

    std::string key;
    std::size_t start = 0;
    // Example: "/docs/./a%20b/" is trimmed and decoded to "/docs/./a b", stripped to "docs/./a b",
    // and split into "docs", "." and "a b", which gives "/docs/a b". The empty path gives
    // "/index.html".
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view part = std::string_view(path).substr(start, end - start);
        // Empty parts and "." name no folder, as in any path.
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        // After the last part start passes path.size(), which ends the loop; a trailing separator
        // only adds one empty part, which is skipped.
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string content_type_for(std::string_view requested_path, std::span<const std::uint8_t> bytes)
{
    // SVG is decided by extension before the bytes are read, since an SVG file can open with
    // "<svg" or an XML prologue that the byte checks do not know.
    if (ends_with_ignoring_case(requested_path, ".svg"))
        return "image/svg+xml";
    if (auto type = type_from_bytes(bytes))
        return std::string(*type);
    return std::string(type_from_extension(requested_path));
}

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset)
{
    std::vector<std::uint8_t> bytes(asset.size);
    // In and out: the buffer's capacity going in, the number of bytes written coming out.
    std::size_t decoded = asset.size;
    auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded, bytes.data());
    // A size other than the recorded one counts as damage, as does a decoder failure.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
        return std::nullopt;
    return bytes;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path)
{
    std::string key = asset_key(request_path);
    const EmbeddedAsset* asset = table.find(key);
    if (!asset)
        asset = table.find(key + ".html");
    if (!asset)
        asset = table.find(key + "/index.html");
    // The last fallback serves "/index.html" for any unknown path, so a request for
    // "/app/settings" gets the page itself.
    if (!asset)
        asset = table.find("/index.html");
    if (!asset)
        return std::nullopt;

    auto bytes = decompress(*asset);
    if (!bytes)
        return std::nullopt;

    std::string_view trimmed = request_path;
    if (trimmed.ends_with('/'))
        trimmed.remove_suffix(1);
    // The type comes from the requested path rather than the served key: for "/app/settings"
    // served by "/index.html", the bytes show HTML and decide the type.
    std::string requested = percent_decode(trimmed);
    std::string type = content_type_for(requested, *bytes);
    return ServedAsset{std::string(asset->key), std::move(*bytes), std::move(type)};
}

}  // namespace vellomar::shell
