// Rendering of the architecture intel: fragments appended in a fixed order,
// every text taken from the payload trimmed.
#include "mcp/architecture_intel/intel_markdown.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// The trimmed text of the key; empty when absent or not text.
std::string trimmed_text(const json& object, std::string_view key) {
  // find() on a JSON value that is not an object finds nothing useful, so array elements of the
  // wrong kind are turned away first and read as having no text.
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return std::string(trim_white_space(found->get_ref<const std::string&>()));
}

// The array under the key, or null when the value is not an object, the key is absent or it holds
// something else. The pointer refers into the given object and is valid only while that object
// lives unchanged.
const json* array_at(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

// The non-blank texts of an array, trimmed.
std::vector<std::string> nonblank_texts(const json* list) {
  std::vector<std::string> texts;
  if (list == nullptr) return texts;
  for (const json& element : *list) {
    if (!element.is_string()) continue;
    std::string_view text = trim_white_space(element.get_ref<const std::string&>());
    if (!text.empty()) texts.emplace_back(text);
  }
  return texts;
}

// A JSON integer within the signed 64-bit range; 0 for anything else.
std::int64_t phase_number(const json& phase) {
  if (!phase.is_object()) return 0;
  const auto number = phase.find("number");
  if (number == phase.end() || !number->is_number_integer()) return 0;
  // is_number_integer() is also true for unsigned values, which need their own range test:
  // 9223372036854775807 is kept, while 9223372036854775808 gives 0 instead of wrapping to a
  // negative number.
  if (number->is_number_unsigned())
    return number->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(number->get<std::uint64_t>());
  return number->get<std::int64_t>();
}

// Numbers the decisions from 1 in array order. An element that is not an object still takes a
// number and gets an empty title, so the numbering follows the payload's positions.
std::string render_decisions(const json& payload) {
  std::string out = "### Open Decisions\n";
  const json* decisions = array_at(payload, "decisions");
  if (decisions == nullptr || decisions->empty()) return out + "\n_No open architecture decisions._\n";
  std::size_t n = 0;
  for (const json& decision : *decisions) {
    out += "\n**" + std::to_string(++n) + ". " + trimmed_text(decision, "what") + "**\n";
    if (const std::string why = trimmed_text(decision, "why"); !why.empty()) out += "\n" + why + "\n";
    const json* options = array_at(decision, "options");
    if (options == nullptr) continue;
    out += "\n";
    for (const json& option : *options) {
      // Only the boolean true marks an option; the text "true" or the number 1 does not. Comparing
      // JSON values avoids the exception that reading another type as a bool would raise.
      const bool recommended = option.is_object() && option.value("recommended", json()) == json(true);
      const std::string detail = trimmed_text(option, "detail");
      // An option labelled "Queue" with the detail "one worker" and recommended true becomes "-
      // Queue (recommended): one worker"; without a detail the colon is dropped too.
      out += "- " + trimmed_text(option, "label") + (recommended ? " (recommended)" : "");
      out += detail.empty() ? "\n" : ": " + detail + "\n";
    }
  }
  return out;
}

// Joins the summary and the phases, either of which may be absent. An empty phases array still
// yields the phases heading, whereas a missing one ends the text after the summary.
std::string render_full(const json& payload) {
  std::string out;
  if (payload.is_object() && payload.contains("summary") && payload["summary"].is_string())
    out += "### Architecture Summary\n\n" + trimmed_text(payload, "summary");
  const json* phases = array_at(payload, "phases");
  if (phases == nullptr) return out;
  // The summary is appended without a line end, so these two newlines finish its line and leave a
  // blank one before the heading.
  out += "\n\n### Implementation Phases\n";
  for (const json& phase : *phases) {
    // A phase without a usable number is shown as "Phase 0" and is not dropped.
    out += "\n### Phase " + std::to_string(phase_number(phase)) + ": " + trimmed_text(phase, "title") + "\n";
    if (const std::string outcome = trimmed_text(phase, "outcome"); !outcome.empty())
      out += "**Scope:** " + outcome + "\n";
    if (const auto files = nonblank_texts(array_at(phase, "files")); !files.empty()) {
      out += "\n**Files:**\n";
      for (const std::string& file : files) out += "- " + file + "\n";
    }
    // Unlike the files and effort parts, this heading is written even when there are no checks to
    // list.
    out += "\n**Verification:**\n";
    for (const std::string& check : nonblank_texts(array_at(phase, "verification"))) out += "- [ ] " + check + "\n";
    if (const std::string effort = trimmed_text(phase, "effort"); !effort.empty())
      out += "\n**Estimated effort:** " + effort + "\n";
  }
  return out;
}

}  // namespace

// Any pass other than "decisions" takes the full rendering, so an unknown name is not reported
// here; the tool validates the pass before calling.
std::string render_architecture_intel(std::string_view pass, const json& payload) {
  return pass == "decisions" ? render_decisions(payload) : render_full(payload);
}

void normalize_scorecard_counts(json& payload) {
  if (!payload.is_object()) return;
  const auto scorecard = payload.find("scorecard");
  if (scorecard == payload.end() || !scorecard->is_array()) return;
  for (json& tile : *scorecard) {
    if (!tile.is_object()) continue;
    const auto items = tile.find("items");
    if (items == tile.end() || !items->is_array()) continue;
    // The size replaces whatever count was given: a tile with count 5 and three items leaves with
    // 3. Items of every kind are counted, blank ones included.
    const std::uint64_t count = items->size();
    tile["count"] = count;
  }
}

}  // namespace korvane::mcp
