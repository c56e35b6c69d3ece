// The hand-off gates over the task's event log.
#include "mcp/review_handoff/handoff_gates.h"

#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Decides from a task's event log whether its work may be handed off. The review gate finds the
// latest entry into review and looks for a passing test report after it; the implementation gate
// collects the phases approved since the last loop-back. The helpers treat a missing or wrongly
// typed member as empty or none, so a malformed event is passed over instead of throwing.
std::string text_of(const json& event, const char* key) {
  if (!event.is_object()) return {};
  const auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool has_type(const json& event, std::string_view type) {
  if (!event.is_object()) return false;
  const auto found = event.find("type");
  return found != event.end() && found->is_string() && found->get_ref<const std::string&>() == type;
}

// A JSON integer of the signed 64-bit range; a float or text is none.
std::optional<std::int64_t> integer_of(const json& event, const char* key) {
  const auto found = event.find(key);
  if (found == event.end() || !found->is_number_integer()) return std::nullopt;
  // Non-negative numbers are usually parsed as unsigned, and 9223372036854775808 would turn
  // negative in the cast, so larger values count as none.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return found->get<std::int64_t>();
}

std::string review_start(const records::StateJson& task) {
  for (auto it = task.events.rbegin(); it != task.events.rend(); ++it) {
    if (has_type(*it, "stage_advanced") && text_of(*it, "to") == "review") return text_of(*it, "timestamp");
  }
  return {};
}

}  // namespace

bool review_gate_passes(const records::StateJson& task) {
  const std::string start = review_start(task);
  for (auto it = task.events.rbegin(); it != task.events.rend(); ++it) {
    // Timestamps compare as text, strictly later. A report without one reads as empty and never
    // qualifies; with no entry into review, start is empty and any non-empty timestamp does.
    if (!has_type(*it, "test_results") || !(text_of(*it, "timestamp") > start)) continue;
    const auto passed = integer_of(*it, "passed");
    const auto failed = integer_of(*it, "failed");
    if (passed && *passed > 0 && failed && *failed == 0) return true;
  }
  return false;
}

std::optional<std::string> implementation_gate_refusal(const records::StateJson& task) {
  // Approvals made before the newest loop-back are for work that was sent back.
  auto first = task.events.begin();
  // Each loop-back overwrites the last, and when it is the final event, first equals end and no
  // approval counts.
  for (auto it = task.events.begin(); it != task.events.end(); ++it) {
    if (has_type(*it, "stage_looped_back")) first = it + 1;
  }
  // A set, so repeated approvals count once: with 3 phases, approvals of 0, 0 and 1 make 2/3,
  // which is refused unless the phase counter is at 3 or more.
  std::set<std::int64_t> approved;
  for (auto it = first; it != task.events.end(); ++it) {
    if (!has_type(*it, "phase_approved")) continue;
    const auto phase = integer_of(*it, "phase");
    if (phase && *phase >= 0 && *phase < static_cast<std::int64_t>(task.total_phases)) approved.insert(*phase);
  }
  if (approved.size() >= task.total_phases || task.phase >= task.total_phases) return std::nullopt;
  const std::string total = std::to_string(task.total_phases);
  return "Cannot request review: only " + std::to_string(approved.size()) + "/" + total +
         " phase_approved events recorded (state.phase counter at " + std::to_string(task.phase) + "/" + total +
         " as fallback). Call korvane_phase_complete first, then retry korvane_request_review.";
}

}  // namespace korvane::mcp
