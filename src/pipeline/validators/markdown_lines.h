// The line model of the stage document rules: lines, heading lines, sections and
// "### Phase N" blocks, recognised by exact string tests, no markdown parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/validators/phase_heading.h"

namespace korvane::validators {

// The content split at line feeds (a carriage return before one dropped); a
// final line feed gives no empty last line, and empty content has no lines.
std::vector<std::string_view> content_lines(std::string_view content);

// The line without Unicode white space at its start, at its end.
std::string_view leading_trimmed(std::string_view line);
std::string_view trailing_trimmed(std::string_view line);
bool is_blank(std::string_view line);

// A line whose trailing-trimmed text equals `heading` byte for byte.
bool is_heading_line(std::string_view line, std::string_view heading);
bool has_heading_line(std::string_view content, std::string_view heading);

// "## " in the first column: where a section ends.
bool is_section_break(std::string_view line);

// The index of the first heading line of `heading`, if any.
std::optional<std::size_t> find_heading(const std::vector<std::string_view>& lines, std::string_view heading);

// The lines after the heading line up to the next section break, as [begin, end).
struct LineRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
LineRange section_after(const std::vector<std::string_view>& lines, std::size_t heading);

struct PhaseBlock {
  std::uint32_t number = 0;
  std::vector<std::string> lines;  // from the heading line, included, to the block's end
};

// The blocks of the "## Implementation Phases" section only; empty without it.
std::vector<PhaseBlock> extract_scope_phase_blocks(std::string_view content);

// The blocks of every phase heading of the content, each ending at the next
// phase heading or section break.
std::vector<PhaseBlock> extract_phase_blocks(std::string_view content);

// The phase numbers declared under "## Implementation Phases", in order; none
// when it declares no phase.
std::optional<std::vector<std::uint32_t>> scope_phase_numbers(std::string_view content);

// Some line of the block, the heading included, contains `text`.
bool block_mentions(const PhaseBlock& block, std::string_view text);

// After the first "**Verification:**" line, a "- " or "* " bullet comes before
// the next bold label or the block's end.
bool verification_has_bullets(const PhaseBlock& block);

}  // namespace korvane::validators
