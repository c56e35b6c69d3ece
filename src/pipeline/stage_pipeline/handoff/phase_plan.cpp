// The implementation plan inside task.md.
#include "pipeline/stage_pipeline/handoff/phase_plan.h"

#include <algorithm>

#include "base/leading_digits.h"
#include "base/utf8.h"
#include "pipeline/validators/markdown_lines.h"
#include "pipeline/validators/phase_heading.h"

namespace korvane::stage_pipeline {
namespace {

using validators::content_lines;
using validators::leading_trimmed;

// Turns the phase sections of a task body into lists of blocks and outcome entries, and turns such
// lists back into markdown. An amendment reads both lists, changes the blocks, renumbers them,
// rebuilds the outcomes against the changed blocks, formats both and puts each text back under its
// heading. The order matters, because the outcomes take their titles and numbers from the finished
// block list. All of it works on text in memory and touches no file.
constexpr std::string_view kEmDashSeparator = " \u2014 ";

std::size_t leading_digit_count(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
  return count;
}

// A phase heading line: its number and title; none for any other line.
std::optional<PhaseBlock> phase_heading(std::string_view line) {
  // The heading line itself becomes the block's first line, which renumber_phase_blocks relies on
  // when it rewrites lines.front().
  auto heading = validators::read_phase_heading(line);
  if (!heading) return std::nullopt;
  return PhaseBlock{heading->number, std::move(heading->title), {std::string(line)}};
}

// The lines of the section under `heading`, up to the next "## " line; none without it.
std::optional<std::vector<std::string_view>> section_lines(std::string_view body, std::string_view heading) {
  const auto lines = content_lines(body);
  const auto found = validators::find_heading(lines, heading);
  if (!found) return std::nullopt;
  const auto range = validators::section_after(lines, *found);
  // The result holds views into `body`, so the body must outlive it; the readers below copy what
  // they keep.
  return std::vector<std::string_view>(lines.begin() + range.begin, lines.begin() + range.end);
}

std::optional<PhaseOutcomeEntry> outcome_bullet(std::string_view line) {
  // Accepts a bold bullet, "- **Phase 2: Login** — Users sign in.", and a plain one, "- Phase 2:
  // Login — Users sign in."; both give number 2, title "Login" and outcome " — Users sign in.".
  // Other lines give no entry.
  std::string_view text = leading_trimmed(line);
  if (!text.starts_with("- ")) return std::nullopt;
  text.remove_prefix(2);
  const bool bold = text.starts_with("**");
  if (bold) text.remove_prefix(2);
  if (!text.starts_with("Phase ")) return std::nullopt;
  text.remove_prefix(6);
  const std::size_t digits = leading_digit_count(text);
  if (digits == 0) return std::nullopt;
  const auto number = take_leading_digits(text);
  if (!number) return std::nullopt;
  text = leading_trimmed(text.substr(digits));
  // The colon is optional, so "Phase 2 Login" reads like "Phase 2: Login".
  if (text.starts_with(':')) text.remove_prefix(1);
  text = leading_trimmed(text);

  PhaseOutcomeEntry entry{.number = *number};
  if (bold) {
    const std::size_t close = text.find("**");
    // Without closing asterisks the whole rest is the title and the outcome stays empty.
    if (close == std::string_view::npos) {
      entry.title = std::string(trim_white_space(text));
    } else {
      entry.title = std::string(trim_white_space(text.substr(0, close)));
      // Kept untrimmed, separator included, so an unchanged outcome can be written back as it was.
      entry.outcome = std::string(text.substr(close + 2));
    }
    return entry;
  }
  // The em dash is looked for in the whole text first; " -- " counts only when there is none. The
  // cut falls before the separator, which therefore stays in the outcome.
  std::size_t cut = text.find(kEmDashSeparator);
  if (cut == std::string_view::npos) cut = text.find(" -- ");
  if (cut == std::string_view::npos) {
    entry.title = std::string(trim_white_space(text));
  } else {
    entry.title = std::string(trim_white_space(text.substr(0, cut)));
    entry.outcome = std::string(text.substr(cut));
  }
  return entry;
}

std::string_view content_heading_refusal(validators::PhaseHeadingFault fault) {
  switch (fault) {
    // Leaves the switch for the general message at the end, which names the expected heading form.
    case validators::PhaseHeadingFault::not_a_heading: break;
    case validators::PhaseHeadingFault::no_number:
      return "phase_content heading is missing a phase number after `### Phase `.";
    case validators::PhaseHeadingFault::number_too_large:
      return "phase_content heading number is not a valid u32: number too large to fit in target type";
  }
  return "phase_content must start with `### Phase N: TITLE` (heading line missing).";
}

void append_lines(std::string& out, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
}

}  // namespace

std::string_view plan_operation_name(PlanOperation operation) {
  switch (operation) {
    case PlanOperation::add: return "add";
    case PlanOperation::replace: return "replace";
    case PlanOperation::remove: return "remove";
  }
  return "add";
}

std::optional<PlanOperation> plan_operation_from(std::string_view name) {
  // Compares with plan_operation_name, so the two directions cannot drift apart. The match is
  // exact: "Add" gives none.
  for (auto operation : {PlanOperation::add, PlanOperation::replace, PlanOperation::remove})
    if (plan_operation_name(operation) == name) return operation;
  return std::nullopt;
}

PhasePlan read_phase_plan(std::string_view body) {
  PhasePlan plan;
  const auto lines = section_lines(body, kImplementationPhasesHeading);
  if (!lines) return plan;
  // Tells a section without phases from no section at all; both give an empty block list, but a
  // phase can be added only to the first.
  plan.has_section = true;
  for (std::string_view line : *lines) {
    if (auto heading = phase_heading(line)) {
      plan.blocks.push_back(std::move(*heading));
    } else if (!plan.blocks.empty()) {
      // Each line after a heading belongs to the latest phase, blank lines and sub-headings
      // included, so its text survives a rewrite.
      plan.blocks.back().lines.emplace_back(line);
    } else {
      plan.preamble.emplace_back(line);
    }
  }
  auto blank = [](const std::string& line) { return validators::is_blank(line); };
  while (!plan.preamble.empty() && blank(plan.preamble.back())) plan.preamble.pop_back();
  // Drops the leading blank lines; blank lines inside the preamble stay.
  plan.preamble.erase(plan.preamble.begin(), std::find_if_not(plan.preamble.begin(), plan.preamble.end(), blank));
  return plan;
}

std::vector<PhaseOutcomeEntry> read_phase_outcomes(std::string_view body) {
  std::vector<PhaseOutcomeEntry> entries;
  const auto lines = section_lines(body, kPhaseOutcomesHeading);
  if (!lines) return entries;
  for (std::string_view line : *lines)
    if (auto entry = outcome_bullet(line)) entries.push_back(std::move(*entry));
  return entries;
}

Result<PhaseBlock> parse_phase_content_heading(std::string_view phase_content) {
  // Only line breaks are skipped, so a first line made of spaces is still taken as the heading
  // line.
  const std::size_t start = phase_content.find_first_not_of("\r\n");
  const auto lines = content_lines(start == std::string_view::npos ? std::string_view{} : phase_content.substr(start));
  if (lines.empty()) return fail("phase_content is empty: expected a `### Phase N: TITLE` block.");
  auto heading = validators::read_phase_heading(lines.front());
  if (!heading) return fail(std::string(content_heading_refusal(heading.error())));
  PhaseBlock block{heading->number, std::move(heading->title), {}};
  // Copies the heading too, keeping the rule that a block's first line is its heading.
  for (std::string_view line : lines) block.lines.emplace_back(line);
  return block;
}

void renumber_phase_blocks(std::vector<PhaseBlock>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto& block = blocks[i];
    // The position decides, not the number read: blocks numbered 1, 3, 4 after a removal become 1,
    // 2, 3.
    block.number = static_cast<std::uint32_t>(i + 1);
    std::string& heading = block.lines.front();
    // The width of the white space before the heading, copied in front of the new one.
    const std::size_t indent = heading.size() - leading_trimmed(heading).size();
    std::string rewritten =
        heading.substr(0, indent) + std::string(validators::kPhaseHeadingPrefix) + std::to_string(block.number) + ":";
    if (!block.title.empty()) rewritten += " " + block.title;
    heading = std::move(rewritten);
  }
}

std::vector<PhaseOutcomeEntry> rebuild_phase_outcomes(const std::vector<PhaseOutcomeEntry>& existing,
                                                      PlanOperation operation, std::uint32_t phase_number,
                                                      const std::vector<PhaseBlock>& blocks,
                                                      const std::optional<std::string>& phase_outcome) {
  std::vector<PhaseOutcomeEntry> entries = existing;
  std::optional<std::string> new_outcome;
  if (phase_outcome) {
    // An outcome of white space alone counts as not given. Otherwise "Users sign in." is stored as
    // " — Users sign in.", the same shape read_phase_outcomes yields.
    const std::string_view trimmed = trim_white_space(*phase_outcome);
    if (!trimmed.empty()) new_outcome = std::string(kEmDashSeparator) + std::string(trimmed);
  }
  const std::size_t i = phase_number == 0 ? 0 : phase_number - 1;
  // `blocks` is the list after the operation, so this is the new or replaced phase's title; after
  // removing the last phase the index is past the end and the title is empty.
  const std::string title = i < blocks.size() ? blocks[i].title : std::string();
  const std::string outcome_or_placeholder = new_outcome.value_or(std::string(kPlaceholderOutcome));
  switch (operation) {
    case PlanOperation::add:
      // Held to the end of the list, since there may be fewer entries than phases and an insert
      // past the end is undefined.
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(std::min(i, entries.size())),
                     PhaseOutcomeEntry{title, outcome_or_placeholder, phase_number});
      break;
    case PlanOperation::replace:
      if (i < entries.size()) {
        auto& entry = entries[i];
        // The given text comes first, then the entry's old text, and the placeholder only when
        // both are blank.
        std::string outcome = new_outcome                                ? *new_outcome
                              : !trim_white_space(entry.outcome).empty() ? entry.outcome
                                                                         : std::string(kPlaceholderOutcome);
        entry = PhaseOutcomeEntry{title, std::move(outcome), phase_number};
      } else {
        entries.push_back(PhaseOutcomeEntry{title, outcome_or_placeholder, phase_number});
      }
      break;
    case PlanOperation::remove:
      if (i < entries.size()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      break;
  }
  // With equal counts, entries and blocks are paired by position, so numbers and titles follow the
  // blocks while the outcome texts stay. Adding phase 2 to 3 phases with 3 entries gives 4 and 4.
  if (entries.size() == blocks.size()) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
      entries[k].number = static_cast<std::uint32_t>(k + 1);
      entries[k].title = blocks[k].title;
    }
    return entries;
  }
  // Unequal counts leave no sure pairing: 1 entry for 3 phases gives 2 against 4 after an add, and
  // all 4 phases then get the placeholder.
  std::vector<PhaseOutcomeEntry> placeholders;
  for (const auto& block : blocks)
    placeholders.push_back(PhaseOutcomeEntry{block.title, std::string(kPlaceholderOutcome), block.number});
  return placeholders;
}

std::string format_phase_outcome_bullet(const std::vector<PhaseOutcomeEntry>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    std::string tail = entry.outcome;
    // Keeps the closing asterisks apart from the text: "done" is written as "** done", while " —
    // done" already has its space.
    if (!tail.empty() && !tail.starts_with(' ')) tail.insert(0, " ");
    text += "\n- **Phase " + std::to_string(entry.number) + ": " + entry.title + "**" + tail + "\n";
  }
  return text;
}

std::string join_phase_plan(const std::vector<std::string>& preamble, const std::vector<PhaseBlock>& blocks) {
  std::string text;
  append_lines(text, preamble);
  for (const auto& block : blocks) {
    // A block often ends with its own blank line, so the gap is only filled up: text ending in one
    // line feed gets one more, text ending in two gets none.
    if (!text.empty() && !text.ends_with("\n\n")) text += text.ends_with('\n') ? "\n" : "\n\n";
    append_lines(text, block.lines);
  }
  return text;
}

std::string replace_markdown_section(std::string_view document, std::string_view heading, std::string_view text) {
  const auto lines = content_lines(document);
  const auto found = validators::find_heading(lines, heading);
  if (!found) return std::string(document);
  const auto range = validators::section_after(lines, *found);
  std::string out;
  // Everything up to and including the heading is copied, each line ended by a plain line feed.
  for (std::size_t k = 0; k <= *found; ++k) {
    out.append(lines[k]);
    out += '\n';
  }
  out += '\n';
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  // Empty text leaves the heading standing over an empty section.
  if (!body.empty()) {
    out.append(body);
    out += '\n';
  }
  // The rest starts at the next section's heading; when the replaced section is the last, no blank
  // line is added at the end.
  if (range.end < lines.size()) {
    out += '\n';
    for (std::size_t k = range.end; k < lines.size(); ++k) {
      out.append(lines[k]);
      out += '\n';
    }
  }
  return out;
}

}  // namespace korvane::stage_pipeline
