// The implementation plan inside task.md: the "### Phase N: TITLE" blocks of
// "## Implementation Phases", the bullets of "## Phase Outcomes", and the
// pieces an amendment of the plan is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::stage_pipeline {

enum class PlanOperation { add, replace, remove };

// "add", "replace", "remove".
std::string_view plan_operation_name(PlanOperation operation);
std::optional<PlanOperation> plan_operation_from(std::string_view name);

struct PhaseBlock {
  std::uint32_t number = 0;
  std::string title;
  std::vector<std::string> lines;  // the heading line first
};

struct PhasePlan {
  bool has_section = false;
  // The section's lines before its first phase, kept ahead of the blocks
  // when the plan is written back (blank lines at both ends left out).
  std::vector<std::string> preamble;
  std::vector<PhaseBlock> blocks;
};

struct PhaseOutcomeEntry {
  std::string title;
  std::string outcome;  // everything after the title, its " — " included; may be empty
  std::uint32_t number = 0;
  bool operator==(const PhaseOutcomeEntry&) const = default;
};

inline constexpr std::string_view kImplementationPhasesHeading = "## Implementation Phases";
inline constexpr std::string_view kPhaseOutcomesHeading = "## Phase Outcomes";
inline constexpr std::string_view kPlaceholderOutcome = " \u2014 outcome to be defined.";

// The plan read from a task body; no section gives no blocks.
PhasePlan read_phase_plan(std::string_view body);

// The bullets of "## Phase Outcomes"; other lines of the section are not entries.
std::vector<PhaseOutcomeEntry> read_phase_outcomes(std::string_view body);

// A new phase block as an agent wrote it: "phase_content is empty: …",
// "phase_content must start with `### Phase N: TITLE` …", "phase_content
// heading is missing a phase number …", "phase_content heading number is not a valid u32: …".
Result<PhaseBlock> parse_phase_content_heading(std::string_view phase_content);

// Block i (from 1) gets number i, its heading rewritten as "### Phase {i}: {title}"
// behind the heading's own indentation.
void renumber_phase_blocks(std::vector<PhaseBlock>& blocks);

// The outcome entries after `operation` at phase `phase_number`, given the
// blocks as they are after it; placeholders for all when the counts disagree.
std::vector<PhaseOutcomeEntry> rebuild_phase_outcomes(const std::vector<PhaseOutcomeEntry>& existing,
                                                      PlanOperation operation, std::uint32_t phase_number,
                                                      const std::vector<PhaseBlock>& blocks,
                                                      const std::optional<std::string>& phase_outcome);

// "\n- **Phase {n}: {title}**{outcome}\n" per entry: bullets one empty line apart.
std::string format_phase_outcome_bullet(const std::vector<PhaseOutcomeEntry>& entries);

// The preamble, then the blocks with one empty line before each but the first.
std::string join_phase_plan(const std::vector<std::string>& preamble, const std::vector<PhaseBlock>& blocks);

// The section under the first heading line equal to `heading` (trailing white
// space ignored), up to the next "## " line, replaced by `text`; the document
// unchanged without that heading. Line feeds throughout, one at the end.
std::string replace_markdown_section(std::string_view document, std::string_view heading, std::string_view text);

}  // namespace korvane::stage_pipeline
