// The front end's files, embedded into the application at build time, and the
// lookup the app protocol answers requests with.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::app_context {

struct EmbeddedAsset {
  const char* path;  // "/index.html"
  const char* mime_type;
  const char* data;
  std::size_t size;
};

// Sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// The table entry for an exact key, or null.
const EmbeddedAsset* find_asset(std::string_view key);

// The script hashes of the store ("'sha256-<base64>'"), for the policy.
std::vector<std::string> script_hashes();

struct ServedAsset {
  std::string key;
  std::string mime_type;
  std::string bytes;
  bool is_html = false;
};

// Answers a request path: one trailing "/" dropped, percent-decoded, "" means
// index.html; then the key, key + ".html", key + "/index.html" and last
// "/index.html". None when even the document is missing.
std::optional<ServedAsset> serve_asset(std::string_view request_path);

// Percent-decoding; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace korvane::app_context
