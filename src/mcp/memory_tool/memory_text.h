// An agent's free text for the project memory made into a summary and a
// body, and the importance it gave read as a number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::mcp {

struct SummaryAndBody {
  std::string summary;
  std::string body;
  // The importance of a "[source: …, importance: …]" trailer the text closed with.
  std::optional<float> trailer_importance;
  bool operator==(const SummaryAndBody&) const = default;
};

// The text is an entry as a view shows it, or the part of it an agent writes:
// a list marker before the bold title ("- **", "* **", "- [id] **") and a closing
// "[source: …, importance: …]" trailer are the view's, not the entry's, and are
// taken off (the store writes them again from the entry). Then a leading
// "**title**" is the summary and the rest (without a leading "--" or "—") the
// body; otherwise the body is the text trimmed and the summary its
// first sentence or line, cut to 77 bytes and "..." beyond 80.
SummaryAndBody summary_and_body(std::string_view content);

// A JSON number, or a text holding one ("+" allowed, "inf" and "nan" not);
// none for anything else.
std::optional<float> importance_value(const nlohmann::json* value);

}  // namespace korvane::mcp
