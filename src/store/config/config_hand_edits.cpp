// Finding the comments and unknown keys a canonical rewrite of config.yaml would drop.
#include "store/config/config_hand_edits.h"

#include <cstddef>
#include <vector>

#include "base/text_lines.h"
#include "base/yaml/yaml_tree.h"
#include "store/config/config_yaml_merge.h"

namespace korvane::config {
namespace {

// Walks the line once, remembering which quote character is open, so a '#' inside quotes is passed
// over. In `name: "a # b" # c` the first '#' is quoted and the second follows a blank, so the
// answer is true; in `a#b` it is part of the text. The quote state starts afresh with each line.
bool holds_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      // Inside double quotes a backslash escapes the next character, so `\"` must not close the
      // quote.
      if (quote == '"' && c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return true;
    } else if ((c == '"' || c == '\'') &&
               (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t' || line[i - 1] == ':' || line[i - 1] == '-' ||
                line[i - 1] == '[' || line[i - 1] == '{' || line[i - 1] == ',')) {
      // A quote opens only at the line's start or after a blank or one of these marks, so the
      // apostrophe in `don't # x` hides nothing.
      quote = c;
    }
  }
  return false;
}

std::string on_line(std::uint32_t line) { return " on line " + std::to_string(line); }

// Goes depth first in file order, building two names: for `house_rules` under `korvane`,
// `/korvane/house_rules` is looked up and `korvane.house_rules` is shown. Only maps are entered,
// not lists.
std::optional<std::string> unknown_key(const yaml::YNode& map, const std::string& path, const std::string& dotted) {
  for (const yaml::YPair& pair : map.pairs) {
    if (!pair.key->is_scalar()) return "a key that is not a name" + on_line(pair.key->mark.line);
    const std::string here = path + "/" + pair.key->text;
    const std::string named = dotted.empty() ? pair.key->text : dotted + "." + pair.key->text;
    if (!is_managed_config_key(here)) return "the key `" + named + "`" + on_line(pair.key->mark.line);
    if (pair.value->is_map()) {
      if (auto found = unknown_key(*pair.value, here, named)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> first_line_a_rewrite_drops(std::string_view existing) {
  const auto document = yaml::parse_yaml(existing);
  if (!document) return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(existing);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (holds_comment(lines[i])) return "a comment" + on_line(static_cast<std::uint32_t>(i + 1));
  }
  if (!document->root().is_map()) return std::nullopt;
  return unknown_key(document->root(), "", "");
}

}  // namespace korvane::config
