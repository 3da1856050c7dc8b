#pragma once

// The page's files, compiled into the executable Brotli-compressed, and the rules by which a
// request path of the web view picks one of them. Nothing here touches the disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell {

// One page file: its key (the absolute request path, "/index.html"), its Brotli stream and the
// size of the file it decompresses to.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
    std::size_t size = 0;
};

// A table of page files sorted by key (the generator writes it so), looked up by exact key.
class AssetTable {
public:
    explicit AssetTable(std::span<const EmbeddedAsset> assets) : m_assets(assets) {}

    const EmbeddedAsset* find(std::string_view key) const;
    std::span<const EmbeddedAsset> assets() const { return m_assets; }

private:
    std::span<const EmbeddedAsset> m_assets;
};

// What a request is answered with.
struct ServedAsset {
    std::string key;  // the table entry that was served
    std::vector<std::uint8_t> bytes;
    std::string content_type;
};

// Percent-decodes a path; byte sequences that are not UTF-8 become U+FFFD. A "%" not followed by
// two hex digits stays as it is.
std::string percent_decode(std::string_view path);

// The table key a request path names before any fallback: the trailing "/" dropped, decoded, the
// empty path taken as "index.html", and its parts ("/" and "\" both separate them) joined by "/"
// after a leading "/".
std::string asset_key(std::string_view request_path);

// The type by the file's leading bytes, then by the extension of the (decoded) requested path.
std::string content_type_for(std::string_view requested_path, std::span<const std::uint8_t> bytes);

// Picks the file for a request path (without query or fragment): the key, then the key with
// ".html", then with "/index.html", then "/index.html"; decompresses it afresh. Nothing when even
// "/index.html" is missing or the stored stream is damaged.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The whole file a stored stream holds; nothing when the stream is damaged or has another size.
std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset);

}  // namespace vellomar::shell
