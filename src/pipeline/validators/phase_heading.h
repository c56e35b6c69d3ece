// The "### Phase N: TITLE" heading line of a task's plan, read in one place for
// the stage document rules, the plan's MCP tools and the phase approval.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::validators {

inline constexpr std::string_view kPhaseHeadingPrefix = "### Phase ";

struct PhaseHeading {
  std::uint32_t number = 0;
  // What follows the digits: white space, then every ":", dropped; trimmed.
  std::string title;
};

// Why a line is no phase heading: it does not start (after leading white
// space) with the prefix, no ASCII digit follows it, or the number exceeds 32 bits.
enum class PhaseHeadingFault { not_a_heading, no_number, number_too_large };

std::expected<PhaseHeading, PhaseHeadingFault> read_phase_heading(std::string_view line);

// The number of a phase heading line; none for any other line.
std::optional<std::uint32_t> phase_heading_number(std::string_view line);

// The title of the first heading line of the document numbered `number`; empty without one.
std::string phase_title(std::string_view document, std::uint64_t number);

}  // namespace korvane::validators
