// redact_url_credentials.
#include "git/worktree/url_redaction.h"

namespace korvane::worktree {

std::string redact_url_credentials(std::string_view text) {
  constexpr std::string_view kSeparator = "://";
  constexpr std::string_view kStops = "\t \"#'/?";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(kSeparator, pos);
    if (found == std::string_view::npos) break;
    const std::size_t after = found + kSeparator.size();
    out.append(text.substr(pos, after - pos));
    std::size_t scan = after;
    while (scan < text.size() && text[scan] != '@' && kStops.find(text[scan]) == std::string_view::npos) {
      ++scan;
    }
    if (scan < text.size() && text[scan] == '@') {
      out += "<credentials-redacted>";
      pos = scan;  // the "@" and what follows are kept
    } else {
      pos = after;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace korvane::worktree
