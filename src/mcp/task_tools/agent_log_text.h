// An agent terminal log made readable: terminal control sequences taken out,
// the last lines kept, the lines counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::mcp {

// One pass: carriage returns, CSI sequences (ESC "[" up to a letter), OSC
// sequences (ESC "]" up to BEL or ESC "\") and other ESC pairs dropped.
std::string clean_agent_log(std::string_view text);

// The last `lines` lines (split at line feeds, joined by single line feeds);
// the whole text without a limit. A negative limit reads as a huge one.
std::string tail_agent_log(std::string_view text, std::optional<std::int64_t> lines);

// Pieces between line feeds; a final line feed starts no extra line; "" has 0.
std::size_t count_log_lines(std::string_view text);

}  // namespace korvane::mcp
