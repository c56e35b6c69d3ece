// An agent's free text for the project memory.
#include "mcp/memory_tool/memory_text.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "store/memory/memory_migration_parser.h"

namespace korvane::mcp {
namespace {

// Splits free text into owned strings in stages: outer white space goes first, then the list
// marker and id tag, then the trailer, and what is left is divided into summary and body. The
// stages pass views into the caller's text, and strings are made only at the last one, so the
// result does not depend on the input's lifetime. Importance given as an argument is read
// separately by importance_value.
constexpr std::size_t kSummaryLimit = 80;
// 77 bytes and the three dots make up the limit of 80.
constexpr std::size_t kSummaryCut = 77;

// Keeps leading white space and drops the trailing: "  ab " has its trimmed part at offset 2 with
// size 2, so the first 4 bytes stay.
std::string_view trimmed_end(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Where the bold title starts after a view's list marker and its "[id]" tag
// ("- **", "* **", "- [id] **"); none when the text is not such a line.
std::optional<std::string_view> view_title_start(std::string_view content) {
  if (!content.starts_with("- ") && !content.starts_with("* ")) return std::nullopt;
  std::string_view rest = trim_white_space(content.substr(2));
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    rest = trim_white_space(rest.substr(close + 1));
  }
  if (!rest.starts_with("**")) return std::nullopt;
  return rest;
}

// The entry's own text, without the view's list marker and trailer.
SummaryAndBody entry_summary_and_body(std::string_view content) {
  if (content.starts_with("**")) {
    // The search starts at 2 to pass over the opening stars. A title that is not closed falls
    // through to the sentence rule.
    const std::size_t close = content.find("**", 2);
    if (close != std::string_view::npos) {
      std::string_view rest = trim_white_space(content.substr(close + 2));
      if (rest.starts_with("--")) {
        rest.remove_prefix(2);
      } else if (rest.starts_with("\u2014")) {
        rest.remove_prefix(std::string_view("\u2014").size());
      }
      // A bold title is taken whole; the 80-byte limit applies only to summaries cut from plain
      // text.
      return {std::string(content.substr(2, close - 2)), std::string(trim_white_space(rest)), std::nullopt};
    }
  }
  const std::string_view body = trim_white_space(content);
  const std::size_t end = body.find_first_of(".\n");
  std::string_view summary = trimmed_end(body.substr(0, end == std::string_view::npos ? body.size() : end));
  std::string text(summary);
  // A summary of 80 bytes stays whole, one of 81 is cut.
  if (summary.size() > kSummaryLimit) text = std::string(head_bytes_at_boundary(summary, kSummaryCut)) + "...";
  return {std::move(text), std::string(body), std::nullopt};
}

}  // namespace

SummaryAndBody summary_and_body(std::string_view given) {
  std::string_view content = trim_white_space(given);
  // The marker goes only together with a bold title; "- plain note" keeps its dash.
  if (auto title = view_title_start(content)) content = *title;
  const memory::MemoryTrailerSplit split = memory::split_memory_trailer(content);
  SummaryAndBody made = entry_summary_and_body(split.text);
  made.trailer_importance = split.importance;
  return made;
}

std::optional<float> importance_value(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<float>();
  if (!value->is_string()) return std::nullopt;
  std::string_view text = trim_white_space(value->get_ref<const std::string&>());
  // std::from_chars does not accept a leading plus sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  float parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text has to be the number, so "0.8 high" gives none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // std::from_chars reads "inf" and "nan" as numbers, hence this test. No range is applied: "7"
  // comes back as 7.
  if (!std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

}  // namespace korvane::mcp
