// Plain text steps: no URL parser, so an address of any GitLab host works.
#include "mcp/tools/issue_urls.h"

namespace korvane::mcp {
namespace {

std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::optional<std::string> gitlab_project_path(std::string_view url) {
  std::string_view rest = strip_repeated_prefix(strip_repeated_prefix(url, "https://"), "http://");
  const auto host_end = rest.find('/');
  if (host_end == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(host_end + 1);
  const auto issues = rest.find("/-/issues/");
  if (issues == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, issues));
}

}  // namespace korvane::mcp
