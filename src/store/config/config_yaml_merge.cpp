// Merging the canonical config.yaml text into the builder's file, line by line.
#include "store/config/config_yaml_merge.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "base/text_lines.h"
#include "store/config/config_file.h"
#include "base/yaml/yaml_tree.h"

namespace korvane::config {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct Line {
  std::string text;
  std::size_t indent = 0;
  std::string_view content() const { return std::string_view(text).substr(indent); }
  // Blank (an editor may leave tabs on a blank line; the reader takes it as blank) or a comment.
  bool filler() const {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos || text[first] == '#';
  }
};

// One key of a block mapping: the comment and blank lines before it, its own
// line and every line of its value.
struct Entry {
  std::vector<Line> before;
  std::string key;
  std::string inline_value;  // after the colon, trimmed; may be a comment
  std::vector<Line> lines;   // the key's line first
};

struct Block {
  std::vector<Entry> entries;
  std::vector<Line> after;  // comment and blank lines after the last entry
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (std::string_view raw : split_lines(text)) {
    Line line{std::string(raw)};
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    while (line.indent < line.text.size() && line.text[line.indent] == ' ') ++line.indent;
    lines.push_back(std::move(line));
  }
  // split_lines gives an empty last line after the final line break.
  if (!lines.empty() && lines.back().text.empty()) lines.pop_back();
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The key and what follows its colon, for a line "key: value" whose key is
// plain or quoted; none for any other line (a sequence item, a flow mapping,
// a complex key).
std::optional<std::pair<std::string, std::string>> key_of(std::string_view content) {
  if (content.empty() || content.front() == '-' || content.front() == '?' || content.front() == '{' ||
      content.front() == '[' || content.front() == '&' || content.front() == '*' || content.front() == '!')
    return std::nullopt;
  std::size_t end = 0;
  std::string key;
  if (content.front() == '"' || content.front() == '\'') {
    const char quote = content.front();
    end = 1;
    while (end < content.size() && content[end] != quote) end += (quote == '"' && content[end] == '\\') ? 2 : 1;
    if (end >= content.size()) return std::nullopt;
    key = std::string(content.substr(1, end - 1));
    ++end;
    while (end < content.size() && is_blank(content[end])) ++end;
    if (end >= content.size() || content[end] != ':') return std::nullopt;
  } else {
    for (end = 0; end < content.size(); ++end) {
      if (content[end] == ':' && (end + 1 == content.size() || is_blank(content[end + 1]))) break;
      if (content[end] == '#' && end > 0 && is_blank(content[end - 1])) return std::nullopt;
    }
    if (end >= content.size()) return std::nullopt;
    key = std::string(trimmed(content.substr(0, end)));
  }
  return std::pair{key, std::string(trimmed(content.substr(end + 1)))};
}

// The lines as the entries of one block mapping; none when they are not one.
std::optional<Block> block_of(const std::vector<Line>& lines) {
  Block block;
  std::optional<std::size_t> indent;
  std::vector<Line> pending;
  for (const Line& line : lines) {
    if (line.filler()) {
      pending.push_back(line);
      continue;
    }
    if (!indent) indent = line.indent;
    const auto key = line.indent == *indent ? key_of(line.content()) : std::nullopt;
    if (key) {
      Entry entry{std::move(pending), key->first, key->second, {line}};
      pending.clear();
      block.entries.push_back(std::move(entry));
      continue;
    }
    // A sequence item at the key's own indent belongs to the key above, as does anything deeper.
    const bool item = line.indent == *indent && line.content().starts_with('-');
    if (block.entries.empty() || (line.indent < *indent) || (line.indent == *indent && !item)) return std::nullopt;
    auto& owner = block.entries.back().lines;
    owner.insert(owner.end(), pending.begin(), pending.end());
    pending.clear();
    owner.push_back(line);
  }
  block.after = std::move(pending);
  return block;
}

std::size_t block_indent(const std::vector<Line>& lines) {
  for (const Line& line : lines)
    if (!line.filler()) return line.indent;
  return 0;
}

std::string text_of(const std::vector<Line>& lines, std::string_view line_end = "\n") {
  std::string text;
  for (const Line& line : lines) (text += line.text) += line_end;
  return text;
}

// The lines moved right or left by the difference of two indents.
std::vector<Line> shifted(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  std::vector<Line> moved;
  for (Line line : lines) {
    if (!line.content().empty()) {
      const std::size_t indent = line.indent + to >= from ? line.indent + to - from : 0;
      line.text = std::string(indent, ' ') + std::string(line.content());
      line.indent = indent;
    }
    moved.push_back(std::move(line));
  }
  return moved;
}

bool same_node(const yaml::YNode& a, const yaml::YNode& b) {
  if (a.kind != b.kind) return false;
  if (a.is_scalar())
    return a.text == b.text && (a.style == yaml::ScalarStyle::Plain) == (b.style == yaml::ScalarStyle::Plain);
  if (a.is_seq()) {
    if (a.items.size() != b.items.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
      if (!same_node(*a.items[i], *b.items[i])) return false;
    return true;
  }
  if (a.pairs.size() != b.pairs.size()) return false;
  for (std::size_t i = 0; i < a.pairs.size(); ++i)
    if (!same_node(*a.pairs[i].key, *b.pairs[i].key) || !same_node(*a.pairs[i].value, *b.pairs[i].value)) return false;
  return true;
}

// Whether two entries of one key read as the same value (comments aside).
bool same_value(const Entry& a, const Entry& b, std::size_t a_indent, std::size_t b_indent) {
  auto left = yaml::parse_yaml(text_of(shifted(a.lines, a_indent, 0)));
  auto right = yaml::parse_yaml(text_of(shifted(b.lines, b_indent, 0)));
  return left && right && same_node(left->root(), right->root());
}

bool holds_mapping(const Entry& entry) {
  if (!entry.inline_value.empty() && !entry.inline_value.starts_with('#')) return false;
  for (std::size_t i = 1; i < entry.lines.size(); ++i) {
    if (entry.lines[i].filler()) continue;
    return key_of(entry.lines[i].content()).has_value() && entry.lines[i].indent > entry.lines[0].indent;
  }
  return false;
}

// The comment that ends a key's line ("# ..."), from what follows its colon;
// empty when there is none. A '#' inside quotes or not after a blank is text.
std::string_view end_of_line_comment(std::string_view value) {
  if (value.starts_with('#')) return value;
  std::size_t at = 0;
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    for (at = 1; at < value.size(); ++at) {
      if (quote == '"' && value[at] == '\\') {
        ++at;
      } else if (value[at] == quote) {
        if (quote == '\'' && at + 1 < value.size() && value[at + 1] == '\'') {
          ++at;
        } else {
          break;
        }
      }
    }
  }
  for (; at < value.size(); ++at) {
    if (value[at] == '#' && at > 0 && is_blank(value[at - 1])) return value.substr(at);
  }
  return {};
}

std::vector<Line> value_lines(const Entry& entry) { return {entry.lines.begin() + 1, entry.lines.end()}; }

// Every key path of the canonical text of the fullest document: the keys the program manages.
void collect_paths(const std::vector<Line>& lines, const std::string& path, std::set<std::string>& paths) {
  const auto block = block_of(lines);
  if (!block) return;
  for (const Entry& entry : block->entries) {
    const std::string here = path + "/" + entry.key;
    paths.insert(here);
    if (here != "/korvane/team" && holds_mapping(entry)) collect_paths(value_lines(entry), here, paths);
  }
}

const std::set<std::string>& managed_paths() {
  static const std::set<std::string> paths = [] {
    KorvaneConfig full = default_config();
    full.repo->name = "n";
    full.defaults->base_branch = "main";
    full.defaults->worktree_assets = TextList{".env"};
    full.agents = AgentsConfig{ProductManagerAgentConfig{}, ArchitectAgentConfig{TextList{"x"}}};
    full.concurrency = ConcurrencyConfig{};
    full.design_system = DesignSystemConfig{.last_updated = "2026-01-01"};
    full.team = nlohmann::json::object();
    full.user = UserConfig{"handle"};
    std::set<std::string> collected;
    collect_paths(lines_of(render_config_yaml(full)), "", collected);
    return collected;
  }();
  return paths;
}

}  // namespace

bool is_managed_config_key(std::string_view path) {
  if (path.starts_with("/korvane/team/")) return true;  // the team section is kept whole, as the document holds it
  return managed_paths().contains(std::string(path));
}

namespace {

std::optional<std::vector<Line>> merge_blocks(const std::vector<Line>& old_lines, const std::vector<Line>& new_lines,
                                              const std::string& path);

std::optional<std::vector<Line>> merge_entry(const Entry& old_entry, const Entry& new_entry, std::size_t old_indent,
                                             std::size_t new_indent, const std::string& path) {
  if (path != "/korvane/team" && holds_mapping(old_entry) && holds_mapping(new_entry)) {
    auto children = merge_blocks(value_lines(old_entry), value_lines(new_entry), path);
    if (!children) return std::nullopt;
    std::vector<Line> merged{old_entry.lines.front()};
    merged.insert(merged.end(), children->begin(), children->end());
    return merged;
  }
  if (same_value(old_entry, new_entry, old_indent, new_indent)) return old_entry.lines;
  std::vector<Line> lines = shifted(new_entry.lines, new_indent, old_indent);
  // The builder's note at the end of the key's line stays with the key.
  if (const std::string_view note = end_of_line_comment(old_entry.inline_value);
      !note.empty() && end_of_line_comment(new_entry.inline_value).empty()) {
    const std::string& line = old_entry.lines.front().text;
    const std::size_t at = line.rfind(note);
    std::size_t gap = at;
    while (gap > 0 && is_blank(line[gap - 1])) --gap;
    lines.front().text += line.substr(gap);
  }
  return lines;
}

std::optional<std::vector<Line>> merge_blocks(const std::vector<Line>& old_lines, const std::vector<Line>& new_lines,
                                              const std::string& path) {
  const auto old_block = block_of(old_lines);
  const auto new_block = block_of(new_lines);
  if (!old_block || !new_block) return std::nullopt;
  const std::size_t old_indent = block_indent(old_lines);
  const std::size_t new_indent = block_indent(new_lines);
  std::vector<Line> merged;
  std::set<std::string> placed;
  for (const Entry& old_entry : old_block->entries) {
    const std::string here = path + "/" + old_entry.key;
    merged.insert(merged.end(), old_entry.before.begin(), old_entry.before.end());
    const Entry* counterpart = nullptr;
    for (const Entry& new_entry : new_block->entries)
      if (new_entry.key == old_entry.key && !placed.contains(new_entry.key)) counterpart = &new_entry;
    if (counterpart) {
      placed.insert(old_entry.key);
      auto lines = merge_entry(old_entry, *counterpart, old_indent, new_indent, here);
      if (!lines) return std::nullopt;
      merged.insert(merged.end(), lines->begin(), lines->end());
    } else if (!managed_paths().contains(here)) {
      merged.insert(merged.end(), old_entry.lines.begin(), old_entry.lines.end());  // not ours: kept as written
    }
  }
  for (const Entry& new_entry : new_block->entries) {
    if (placed.contains(new_entry.key)) continue;
    const auto lines = shifted(new_entry.lines, new_indent, old_indent);
    merged.insert(merged.end(), lines.begin(), lines.end());
  }
  merged.insert(merged.end(), old_block->after.begin(), old_block->after.end());
  return merged;
}

// Every key of `map` (a path below `path`) that this program does not write, with its value.
void unknown_entries(const yaml::YNode& map, const std::string& path,
                     std::vector<std::pair<std::string, const yaml::YNode*>>& found) {
  for (const yaml::YPair& pair : map.pairs) {
    const std::string here = path + "/" + (pair.key->is_scalar() ? pair.key->text : std::string("?"));
    if (!pair.key->is_scalar() || !is_managed_config_key(here)) {
      found.emplace_back(here, pair.value);
    } else if (pair.value->is_map()) {
      unknown_entries(*pair.value, here, found);
    }
  }
}

// Whether every key the file holds that this program does not write is in the merged text
// with the same value: a managed value replaced whole (a flow mapping, say) must not take
// a newer version's key inside it along.
bool keeps_unknown_keys(std::string_view existing, std::string_view merged) {
  const auto before = yaml::parse_yaml(existing);
  const auto after = yaml::parse_yaml(merged);
  if (!before || !after) return false;
  std::vector<std::pair<std::string, const yaml::YNode*>> wanted;
  std::vector<std::pair<std::string, const yaml::YNode*>> got;
  if (before->root().is_map()) unknown_entries(before->root(), "", wanted);
  if (after->root().is_map()) unknown_entries(after->root(), "", got);
  return std::all_of(wanted.begin(), wanted.end(), [&got](const auto& entry) {
    return std::any_of(got.begin(), got.end(), [&entry](const auto& other) {
      return other.first == entry.first && same_node(*other.second, *entry.second);
    });
  });
}

// A marker line ("---", "...") alone or with a comment after it, as the reader takes it.
bool is_marker_line(const Line& line, std::string_view marker) {
  if (!line.text.starts_with(marker)) return false;
  const std::string_view rest = std::string_view(line.text).substr(marker.size());
  return rest.empty() || trimmed(rest).empty() || (is_blank(rest.front()) && trimmed(rest).front() == '#');
}

// The file's lines around its one document: directives, comments and blank lines up to
// a "---" line, and a "..." line with the comments and blank lines after it. They stay
// as written; the mapping between them is merged.
struct Framed {
  std::vector<Line> before;
  std::vector<Line> body;
  std::vector<Line> after;
};

std::optional<Framed> framed(const std::vector<Line>& lines) {
  const auto at = [&lines](std::size_t index) { return lines.begin() + static_cast<std::ptrdiff_t>(index); };
  const auto directive = [](const Line& line) { return line.text.starts_with('%'); };
  std::size_t start = 0;
  while (start < lines.size() && (lines[start].filler() || directive(lines[start]))) ++start;
  std::size_t body = 0;
  if (start < lines.size() && is_marker_line(lines[start], "---")) {
    body = start + 1;
  } else if (std::any_of(at(0), at(start), directive)) {
    return std::nullopt;  // a directive without its "---" line
  }
  std::size_t end = lines.size();
  for (std::size_t i = body; i < lines.size(); ++i) {
    if (is_marker_line(lines[i], "...")) {
      end = i;
      break;
    }
    if (lines[i].text.starts_with("---") || lines[i].text.starts_with("...") || directive(lines[i]))
      return std::nullopt;
  }
  for (std::size_t i = end + 1; i < lines.size(); ++i)
    if (!lines[i].filler()) return std::nullopt;
  return Framed{{at(0), at(body)}, {at(body), at(end)}, {at(end), lines.end()}};
}

}  // namespace

std::optional<std::string> merge_config_yaml(std::string_view existing, std::string_view rendered) {
  const auto parts = framed(lines_of(existing));
  if (!parts) return std::nullopt;
  const auto merged_body = merge_blocks(parts->body, lines_of(rendered), "");
  if (!merged_body) return std::nullopt;
  std::vector<Line> merged_lines = parts->before;
  merged_lines.insert(merged_lines.end(), merged_body->begin(), merged_body->end());
  merged_lines.insert(merged_lines.end(), parts->after.begin(), parts->after.end());
  // A file kept with CR LF line ends (a teammate's editor on Windows) keeps them.
  const std::size_t first_end = existing.find('\n');
  const bool crlf = first_end != std::string_view::npos && first_end > 0 && existing[first_end - 1] == '\r';
  std::string merged = text_of(merged_lines, crlf ? "\r\n" : "\n");
  // The merge must never change what the file says: it reads back as the new document or is not used.
  auto wanted = parse_config_yaml(rendered);
  auto got = parse_config_yaml(merged);
  if (!wanted || !got || !(*wanted == *got) || !keeps_unknown_keys(existing, merged)) return std::nullopt;
  return merged;
}

}  // namespace korvane::config
