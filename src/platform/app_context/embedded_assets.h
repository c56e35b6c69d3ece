// The front end's files, embedded into the application at build time (Brotli
// compressed), and the lookup the app protocol answers requests with.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_context/page_reporting.h"

namespace korvane::app_context {

struct EmbeddedAsset {
  const char* path;  // "/index.html"
  const char* mime_type;
  const char* data;  // Brotli stream
  std::size_t compressed_size;
  std::size_t size;  // once decompressed
};

// Sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// The table entry for an exact key, or null.
const EmbeddedAsset* find_asset(std::string_view key);

// The whole Brotli stream decoded, or none when it is damaged.
std::optional<std::string> decompress_brotli(std::string_view compressed, std::size_t size_hint = 0);

// The script hashes of the store ("'sha256-<base64>'"), computed at build time.
const std::vector<std::string>& script_hashes();

// Hashes of the inline scripts and styles of an HTML document of the store.
std::vector<std::string> inline_hashes(std::string_view document_key);
const std::map<std::string, std::vector<std::string>, std::less<>>& inline_hashes_by_document();

struct ServedAsset {
  std::string key;
  std::string mime_type;
  std::string bytes;
  bool is_html = false;
};

// Answers a request path: one trailing "/" dropped, percent-decoded, "" means
// index.html; then the key, key + ".html", key + "/index.html" and last
// "/index.html". A damaged file counts as missing. None when even the
// document cannot be answered.
std::optional<ServedAsset> serve_asset(std::string_view request_path);

// A request answered as the app protocol answers it: the asset of
// serve_asset, and for a document the Content-Security-Policy header's value,
// `base_policy` completed with the store's script hashes and the document's
// inline hashes (empty for other files), and the page's reporting settings
// written into it. Every server of the front end uses it; without `reporting`
// the document carries this build's own (page_reporting(build_settings())).
struct AppResponse {
  std::string mime_type;
  std::string bytes;
  std::string content_security_policy;
};
std::optional<AppResponse> answer_app_request(std::string_view request_path, const std::string& base_policy);
std::optional<AppResponse> answer_app_request(std::string_view request_path, const std::string& base_policy,
                                              const PageReporting& reporting);

}  // namespace korvane::app_context
