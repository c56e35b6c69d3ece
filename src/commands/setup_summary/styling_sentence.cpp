// The styling line of the setup dialog: the first sentence of the design system's overview,
// and the emphasis rule shared by every text the summary shows.
#include "base/ascii_case.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "commands/setup_summary/setup_summary.h"

namespace korvane::commands {

std::string without_emphasis(std::string_view text) {
  std::string once;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("**")) {
      ++i;
      continue;
    }
    once.push_back(text[i]);
  }
  std::string plain;
  for (char c : once) {
    if (c != '*' && c != '_') plain.push_back(c);
  }
  return plain;
}

std::string styling_sentence(std::string_view design_system_markdown) {
  bool in_overview = false;
  for (std::string_view raw : split_lines(design_system_markdown)) {
    const std::string_view line = trim_white_space(raw);
    if (line.starts_with("## ")) {
      in_overview = ascii_lower(trim_white_space(line.substr(3))) == "overview";
      continue;
    }
    if (!in_overview || line.empty() || line.starts_with('#')) continue;
    const std::string_view sentence = line.substr(0, std::min(line.find('.'), line.size()));
    return without_emphasis(trim_white_space(sentence));
  }
  return {};
}

}  // namespace korvane::commands
