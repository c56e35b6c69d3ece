// Headings are whole lines (trailing white space allowed), so "## Design" never
// matches "### Design notes" or "## Design System".
#include "pipeline/validators/markdown_lines.h"

#include "base/text_lines.h"
#include "base/utf8.h"

namespace korvane::validators {

// Cuts a document into lines and finds headings, sections and phase blocks in them. The line
// helpers work on views, so the text they were given must outlive their results, while phase
// blocks copy their lines into strings. Both block extractors share one loop and differ in the
// range they scan and in whether a section break closes a block.
std::vector<std::string_view> content_lines(std::string_view content) {
  if (content.empty()) return {};
  auto lines = split_lines(content);
  if (content.back() == '\n' && !lines.empty()) lines.pop_back();
  return lines;
}

std::string_view leading_trimmed(std::string_view line) {
  const std::string_view core = trim_white_space(line);
  // An all-blank line returns before the pointer subtraction, which needs a core that lies inside
  // `line`. For "  a " the offset is 2 and the result is "a ".
  if (core.empty()) return {};
  return line.substr(static_cast<std::size_t>(core.data() - line.data()));
}

std::string_view trailing_trimmed(std::string_view line) {
  const std::string_view core = trim_white_space(line);
  if (core.empty()) return {};
  // The offset of the core plus its length keeps the indentation: "  a " gives 2 + 1 = 3
  // characters, "  a".
  return line.substr(0, static_cast<std::size_t>(core.data() - line.data()) + core.size());
}

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

// Indentation is not trimmed, so " ## Design" is no match for "## Design".
bool is_heading_line(std::string_view line, std::string_view heading) { return trailing_trimmed(line) == heading; }

bool has_heading_line(std::string_view content, std::string_view heading) {
  return find_heading(content_lines(content), heading).has_value();
}

bool is_section_break(std::string_view line) { return line.size() >= 3 && line.starts_with("## "); }

std::optional<std::size_t> find_heading(const std::vector<std::string_view>& lines, std::string_view heading) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (is_heading_line(lines.at(i), heading)) return i;
  return std::nullopt;
}

// With the heading at index 4 and the next break at 9 the range is [5, 9). Without a later break
// it runs to the last line, and after a heading on the last line it is empty.
LineRange section_after(const std::vector<std::string_view>& lines, std::size_t heading) {
  LineRange range{heading + 1, heading + 1};
  while (range.end < lines.size() && !is_section_break(lines.at(range.end))) ++range.end;
  return range;
}

namespace {

// Blocks opened by the phase headings of [range.begin, range.end); a block
// also ends at a section break when `stop_at_breaks`.
std::vector<PhaseBlock> blocks_in(const std::vector<std::string_view>& lines, LineRange range, bool stop_at_breaks) {
  std::vector<PhaseBlock> blocks;
  // Lines ahead of the first phase heading belong to no block; the flag also keeps back() from
  // being called on an empty vector.
  bool open = false;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const std::string_view line = lines.at(i);
    if (const auto number = phase_heading_number(line)) {
      blocks.push_back(PhaseBlock{*number, {std::string(line)}});
      open = true;
    } else if (stop_at_breaks && is_section_break(line)) {
      open = false;
    } else if (open) {
      blocks.back().lines.emplace_back(line);
    }
  }
  return blocks;
}

}  // namespace

std::vector<PhaseBlock> extract_scope_phase_blocks(std::string_view content) {
  const auto lines = content_lines(content);
  const auto heading = find_heading(lines, "## Implementation Phases");
  if (!heading) return {};
  // The range already ends at the first section break, so there is none inside it to stop at.
  return blocks_in(lines, section_after(lines, *heading), false);
}

std::vector<PhaseBlock> extract_phase_blocks(std::string_view content) {
  const auto lines = content_lines(content);
  return blocks_in(lines, LineRange{0, lines.size()}, true);
}

std::optional<std::vector<std::uint32_t>> scope_phase_numbers(std::string_view content) {
  std::vector<std::uint32_t> numbers;
  // Numbers keep document order and duplicates: phases 1, 3, 3 give exactly that list.
  for (const auto& block : extract_scope_phase_blocks(content)) numbers.push_back(block.number);
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

bool block_mentions(const PhaseBlock& block, std::string_view text) {
  for (const auto& line : block.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool verification_has_bullets(const PhaseBlock& block) {
  std::size_t i = 0;
  while (i < block.lines.size() && block.lines.at(i).find("**Verification:**") == std::string::npos) ++i;
  // The first step moves past the label line, so text on that line is not counted. Without a label
  // the index is already at the end and the answer is false.
  for (++i; i < block.lines.size(); ++i) {
    const std::string_view line = leading_trimmed(block.lines.at(i));
    if (line.size() < 2) continue;
    // Tested before the bullets so that a following label such as "**Files:**" ends the search and
    // its bullets are not credited to the verification.
    if (line.starts_with("**") && line.find(":**") != std::string_view::npos) return false;
    if (line.starts_with("- ") || line.starts_with("* ")) return true;
  }
  return false;
}

}  // namespace korvane::validators
