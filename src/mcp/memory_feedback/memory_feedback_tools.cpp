// korvane_memory_feedback: a stage agent rates the memory entries it was given.
#include "mcp/memory_feedback/memory_feedback_tools.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "store/memory/memory_feedback.h"
#include "store/memory/memory_store.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

// Checks a batch of ratings and appends the good ones to the feedback log of the current
// repository. The arguments and the application state are checked first; from then on
// memory_store_mutex is held to the end, so the ids that ratings are checked against cannot change
// under that lock before the ratings are recorded. Items are first gathered in a list and then
// written in one call, so a refusal halfway leaves the log as it was. The stage and outcome names
// below are spelled out again in the refusal texts, and both places must change together.
constexpr std::array<std::string_view, 6> kStages{"scope",          "design", "architecture",
                                                  "implementation", "review", "release"};
constexpr std::array<std::string_view, 3> kOutcomes{"helpful", "noise", "misleading"};

// The feedback log's time form: whole seconds, then three digits of milliseconds.
std::string feedback_timestamp() {
  using namespace std::chrono;
  // Milliseconds since the epoch, split below: 1700000000042 gives 1700000000 whole seconds and a
  // remainder of 42.
  const auto millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::string text = format_utc_seconds(millis / 1000);
  text.pop_back();  // the "Z"
  // Adding 1000 keeps the leading zeros: 42 becomes "1042", and without its first digit "042".
  const auto fraction = std::to_string(1000 + millis % 1000);
  return text + "." + fraction.substr(1) + "Z";
}

// Exact, case-sensitive comparison: "Helpful" is not "helpful".
template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

}  // namespace

// Sets just the handler of each row; consolidation_complete is defined in its own source file and
// declared in the shared header.
void add_memory_feedback_tools(ToolTable& table) {
  table["korvane_memory_feedback"].handler = memory_feedback;
  table["korvane_consolidation_complete"].handler = consolidation_complete;
}

ToolOutcome memory_feedback(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto task_id = required_string_arg(arguments, "task_id");
  if (!task_id) return fail(task_id.error());
  auto stage = required_string_arg(arguments, "stage");
  if (!stage) return fail(stage.error());
  if (!is_one_of(*stage, kStages))
    return fail("Unknown stage: " + *stage +
                ". Must be one of: scope, design, architecture, implementation, review, "
                "release");
  const nlohmann::json* items = find_argument(arguments, "items");
  // Missing, non-array and empty items count as success with nothing to do, answered before the
  // state or the lock is needed.
  if (!items || !items->is_array() || items->empty()) return tool_text_result("Recorded 0 feedback items");

  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto root = state->current_repo_path();
  if (!root) return fail(root.error());
  auto held = state->memory_store_mutex.lock();
  if (held.poisoned()) {
    held.unlock();
    return fail("memory_store_mutex poisoned: " + std::string(kPoisonedLockText));
  }
  auto entries = memory::load_memory_entries(*root);
  if (!entries) return fail(entries.error());
  // The ids are copied into a set for the look-ups below; each loaded entry must carry a text
  // under "id".
  std::set<std::string> known;
  for (const auto& entry : *entries) known.insert(entry["id"].get<std::string>());

  // Taken once, so all ratings of one call share the same time.
  const std::string timestamp = feedback_timestamp();
  std::vector<memory::FeedbackItem> accepted;
  std::size_t skipped = 0;
  for (const auto& item : *items) {
    auto entry_id = optional_string_arg(item, "entry_id");
    // A missing entry_id becomes an empty string and is skipped below just like a blank one.
    const std::string id(entry_id ? trim_white_space(*entry_id) : std::string_view());
    auto outcome_text = optional_string_arg(item, "outcome");
    if (id.empty() || !outcome_text) {
      ++skipped;
      continue;
    }
    const std::string outcome(trim_white_space(*outcome_text));
    // An unknown outcome refuses the whole call, even when earlier items were accepted. It is
    // tested before the id, so it refuses the call for an unknown id too.
    if (!is_one_of(outcome, kOutcomes))
      return fail("Unknown outcome: " + outcome + ". Must be one of: helpful, noise, misleading");
    if (!known.contains(id)) {
      logging::log_warn("korvane_lib::memory", "[memory] feedback references unknown entry id; dropping",
                        {{"entry_id", id}});
      ++skipped;
      continue;
    }
    // Duplicates are kept: the same id rated twice in one call gives two rows.
    accepted.push_back({id, *task_id, *stage, outcome, timestamp});
  }
  if (!accepted.empty()) {
    if (auto recorded = memory::record_memory_feedback(*root, accepted); !recorded) return fail(recorded.error());
  }
  // The skipped count covers blank ids and missing outcomes as well as unknown ids: one good item,
  // one unknown id and one blank id give 1 recorded and 2 skipped.
  return tool_text_result("Recorded " + std::to_string(accepted.size()) + " feedback items (" +
                          std::to_string(skipped) + " unknown IDs skipped)");
}

}  // namespace korvane::mcp
