// Line splitting shared by the readers of git's and the files' line-oriented text.
#include "base/text_lines.h"

namespace korvane {

// Cuts at line feeds without copying, so the text must outlive the views, while joining builds a
// new string.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Equality is let in so that an empty text, or the end after a final line feed, still gives an
  // empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // At the last line this passes the size and ends the loop.
    start = end + 1;
  }
  return lines;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

}  // namespace korvane
