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
  bool operator==(const SummaryAndBody&) const = default;
};

// A leading "**title**" is the summary and the rest (without a leading "--"
// or "—") the body; otherwise the body is the text trimmed and the summary its
// first sentence or line, cut to 77 bytes and "..." beyond 80.
SummaryAndBody summary_and_body(std::string_view content);

// A JSON number, or a text holding one ("+" allowed, "inf" and "nan" not);
// none for anything else.
std::optional<float> importance_value(const nlohmann::json* value);

}  // namespace korvane::mcp
