// Markdown sections by heading.
#include "pipeline/stage_prompt/markdown_section.h"

#include <vector>

#include "base/utf8.h"

namespace korvane::stage_prompt {

// Splits the text into line views, then joins the lines between the first heading match and the
// next "## " line. The match is by prefix, so a heading of "## Story" also stops at "## Story
// Brief".
std::optional<std::string> extract_markdown_section(std::string_view text, std::string_view heading) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t at = 0;
  while (at < lines.size() && !lines[at].starts_with(heading)) ++at;
  if (at == lines.size()) return std::nullopt;
  std::string section;
  for (std::size_t i = at + 1; i < lines.size() && !lines[i].starts_with("## "); ++i) {
    // Newlines go between lines only: "## A", "x", "y", "## B" gives "x\ny".
    if (i > at + 1) section += '\n';
    section += lines[i];
  }
  std::string_view trimmed = trim_white_space(section);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace korvane::stage_prompt
