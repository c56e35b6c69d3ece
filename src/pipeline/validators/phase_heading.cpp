// Phase headings recognised by exact string tests on each line.
#include "pipeline/validators/phase_heading.h"

#include "base/leading_digits.h"
#include "base/utf8.h"
#include "pipeline/validators/markdown_lines.h"

namespace korvane::validators {
namespace {

// Splits a phase heading line into number and title, or tells which step of the reading failed.
// The number and title lookups are both built on that one reader, so they agree on what counts as
// a heading.
std::size_t leading_digit_count(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
  return count;
}

// Only colons at the front go: ":: Setup: core" becomes "Setup: core".
std::string heading_title(std::string_view after_digits) {
  std::string_view title = leading_trimmed(after_digits);
  while (title.starts_with(':')) title.remove_prefix(1);
  return std::string(trim_white_space(title));
}

}  // namespace

std::expected<PhaseHeading, PhaseHeadingFault> read_phase_heading(std::string_view line) {
  const std::string_view text = leading_trimmed(line);
  if (!text.starts_with(kPhaseHeadingPrefix)) return std::unexpected(PhaseHeadingFault::not_a_heading);
  const std::string_view rest = text.substr(kPhaseHeadingPrefix.size());
  const std::size_t digits = leading_digit_count(rest);
  // Ruling out a missing digit first means a failure of the conversion below can be reported as a
  // number too large, as for 4294967296.
  if (digits == 0) return std::unexpected(PhaseHeadingFault::no_number);
  const auto number = take_leading_digits(rest);
  if (!number) return std::unexpected(PhaseHeadingFault::number_too_large);
  return PhaseHeading{*number, heading_title(rest.substr(digits))};
}

std::optional<std::uint32_t> phase_heading_number(std::string_view line) {
  const auto heading = read_phase_heading(line);
  if (!heading) return std::nullopt;
  return heading->number;
}

std::string phase_title(std::string_view document, std::uint64_t number) {
  for (std::string_view line : content_lines(document)) {
    auto heading = read_phase_heading(line);
    // The first match wins, and a `number` above 32 bits equals no heading, so the result is then
    // empty.
    if (heading && heading->number == number) return std::move(heading->title);
  }
  return {};
}

}  // namespace korvane::validators
