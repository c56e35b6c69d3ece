// Cutting one level-two section out of a markdown document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::stage_prompt {

// The lines after the first line that starts with `heading`, up to the next
// line that starts with "## " ("### " lines belong to the section), joined and
// trimmed; none when no line matches or nothing is left.
std::optional<std::string> extract_markdown_section(std::string_view text, std::string_view heading);

}  // namespace korvane::stage_prompt
