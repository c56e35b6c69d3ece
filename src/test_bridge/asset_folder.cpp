// Serving a built front-end folder for browser tests.
#include "test_bridge/asset_folder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

namespace korvane::test_bridge {
namespace fs = std::filesystem;

namespace {

// Answers a request path with a file from a folder on disk. The path loses its query and fragment,
// is resolved to a regular file under the canonical folder, and falls back to index.html when that
// fails. The media type comes from the extension of the file chosen, not of the path asked for,
// and HTML also gets the policy and reporting settings.
std::string media_type(const fs::path& file) {
  static const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                           {".js", "text/javascript; charset=utf-8"},
                                                           {".css", "text/css; charset=utf-8"},
                                                           {".json", "application/json"},
                                                           {".svg", "image/svg+xml"},
                                                           {".png", "image/png"},
                                                           {".woff2", "font/woff2"},
                                                           {".wasm", "application/wasm"}};
  auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

// The canonical file under the folder, or none when it is missing or outside.
std::optional<fs::path> contained_file(const fs::path& root, std::string_view relative) {
  std::error_code error;
  // Dropping the leading slash matters: joining an absolute path would replace the root
  // altogether. Links and ".." are resolved here, so the comparison below sees the real location.
  auto file = fs::weakly_canonical(root / fs::path(relative).relative_path(), error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Compares whole path components, not characters: with root /srv/app, the file /srv/app-old/x
  // differs at the last root component and is refused.
  auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (end != root.end()) return std::nullopt;
  return file;
}

}  // namespace

std::optional<app_context::AppResponse> answer_from_folder(const fs::path& folder, std::string_view request_path,
                                                           const std::string& policy,
                                                           const app_context::PageReporting& reporting) {
  std::error_code error;
  auto root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  // "/a.js?v=1" becomes "/a.js"; without either mark the search returns npos and the whole path is
  // kept.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  auto file = contained_file(root, path.empty() || path == "/" ? "index.html" : path);
  if (!file) file = contained_file(root, "index.html");
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  app_context::AppResponse response;
  response.mime_type = media_type(*file);
  response.bytes = bytes.str();
  // Tests the chosen file, so an unknown route answered with index.html gets the policy too.
  if (file->extension() == ".html") {
    response.content_security_policy = policy;
    response.bytes = app_context::with_page_reporting(std::move(response.bytes), reporting);
  }
  return response;
}

}  // namespace korvane::test_bridge
