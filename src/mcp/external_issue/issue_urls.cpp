// Address parsing for the GitHub issue fetch.
#include "mcp/external_issue/issue_urls.h"

namespace korvane::mcp {
namespace {

std::string_view without_prefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::optional<std::string> github_repo_from_url(std::string_view url) {
  std::string_view rest = without_prefix(without_prefix(url, "https://"), "http://");
  // The slash belongs to the comparison, so a longer host name that merely begins with this one
  // does not match.
  const std::string host = std::string(kGitHubHost) + "/";
  if (!rest.starts_with(host)) return std::nullopt;
  rest.remove_prefix(host.size());
  const auto first_end = rest.find('/');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view owner = rest.substr(0, first_end);
  std::string_view after = rest.substr(first_end + 1);
  // Without a further slash, find gives npos and substr takes all that is left. "o/r/issues/7"
  // gives "o/r".
  std::string_view repository = after.substr(0, after.find('/'));
  return std::string(owner) + "/" + std::string(repository);
}

}  // namespace korvane::mcp
