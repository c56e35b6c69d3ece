// Lookup of embedded front-end files and the app protocol's fallback rules.
#include "app_context/embedded_assets.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>

namespace korvane::app_context {

// Binary search, so the table must stay sorted by path in byte order; an entry out of place could
// be missed.
const EmbeddedAsset* find_asset(std::string_view key) {
  auto assets = embedded_assets();
  auto found = std::lower_bound(assets.begin(), assets.end(), key,
                                [](const EmbeddedAsset& asset, std::string_view wanted) {
                                  return std::string_view(asset.path) < wanted;
                                });
  // lower_bound gives the first path not less than the key, which may be another one: with "/a"
  // and "/c" stored, "/b" lands on "/c".
  if (found == assets.end() || std::string_view(found->path) != key) return nullptr;
  return &*found;
}

std::vector<std::string> script_hashes() {
  // Hashed once, on the first call; callers get copies.
  static const std::vector<std::string> hashes = [] {
    std::vector<std::string> out;
    for (const auto& asset : embedded_assets()) {
      std::string_view mime(asset.mime_type);
      if (!mime.starts_with("text/javascript")) continue;
      unsigned char digest[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(asset.data), asset.size, digest);
      // A 32-byte digest encodes to 44 characters and a closing NUL, which `length` leaves out.
      unsigned char encoded[64];
      int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
      out.push_back("'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'");
    }
    return out;
  }();
  return hashes;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" is copied as it is. Decoding is a
    // single pass: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() &&
        hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<ServedAsset> serve_asset(std::string_view request_path) {
  // Dropped before decoding, so a trailing "%2F" survives as a slash.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  const EmbeddedAsset* asset = nullptr;
  // The first hit wins: "/docs/" tries "/docs", "/docs.html", "/docs/index.html", then
  // "/index.html". An unknown path, even a script's, is thus answered with the main document.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    asset = find_asset(candidate);
    if (asset != nullptr) break;
  }
  if (asset == nullptr) return std::nullopt;
  // The key is the path of the entry found, not the one requested: "/docs" answered by
  // "/docs.html" carries the latter.
  ServedAsset served{asset->path, asset->mime_type, std::string(asset->data, asset->size), false};
  served.is_html = served.mime_type.starts_with("text/html");
  return served;
}

}  // namespace korvane::app_context
