// Gate policies and stage models: checks against the accepted tables, and the
// commands that replace a task's map whole.
#include "commands/tasks/phases/stage_settings.h"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/task_id/task_id.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {
namespace {

// Replaces a task's per-stage gate policies or stage models after checking them against the fixed
// tables below. The two setters differ only in what they pass to replace_stage_map: a validator,
// the StateJson member to write, and the event's type and key. Ids and maps are checked first, so
// a rejected call never gets as far as the task's state.
constexpr std::array<std::string_view, 6> kGateStages{"scope",          "design", "architecture",
                                                      "implementation", "review", "release"};
constexpr std::array<std::string_view, 2> kGatePolicies{"stop", "auto"};
// Not the gate list: scope is split in two here, so "scope" is a valid gate stage but an unknown
// model stage, and "scope_full" the reverse.
constexpr std::array<std::string_view, 7> kModelStages{"scope_initial",  "scope_full", "design", "architecture",
                                                       "implementation", "review",     "release"};
constexpr std::array<std::string_view, 4> kModels{"haiku", "sonnet", "opus", "fable"};

// N is deduced, so tables of different lengths share one lookup. The match is exact and
// case-sensitive: "Stop" is not "stop".
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  for (std::string_view entry : table) {
    if (entry == value) return true;
  }
  return false;
}

// Builds the list of accepted values for error texts from the table itself, so the two cannot
// drift apart: kGatePolicies gives "stop, auto".
template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& table) {
  std::string text;
  for (std::string_view entry : table) {
    if (!text.empty()) text += ", ";
    text += entry;
  }
  return text;
}

using Validator = Result<void> (*)(const records::TextMap&);
using MapMember = std::optional<records::TextMap> records::StateJson::*;

// One shape for both commands: check, replace the map whole, record the change.
Result<records::TaskDetail> replace_stage_map(state::AppState& state, std::string_view id, const records::TextMap& map,
                                              Validator validate, MapMember member, std::string_view event_type,
                                              std::string_view event_key) {
  KORVANE_TRY(validate_task_id(id));
  KORVANE_TRY(validate(map));
  const auto folder = KORVANE_TRY(task_store::task_folder_to_change(state, id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    // Started as an object because a default json value is null: clearing the map then records {}
    // in the event rather than null.
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [key, value] : map) entries[key] = value;
    task_store::append_task_event(task, event_type, {{std::string(event_key), std::move(entries)}});
    // The event above is appended in either case, so clearing the settings leaves a trace too.
    if (map.empty()) {
      (task.*member).reset();
    } else {
      task.*member = map;
    }
    return {};
  }));
  return task_store::load_task(folder);
}

}  // namespace

Result<void> validate_gate_policies(const records::TextMap& policies) {
  for (const auto& [stage, policy] : policies) {
    // The stage is checked before its value, so an entry wrong in both, such as "deploy" with
    // "maybe", is reported as an unknown stage. An empty map passes, which is what lets a caller
    // clear the settings.
    if (!contains(kGateStages, stage)) return fail("Unknown stage in gate policies: " + stage);
    if (!contains(kGatePolicies, policy)) {
      return fail("Invalid gate policy '" + policy + "' for stage " + stage + ": must be one of " +
                  joined(kGatePolicies));
    }
  }
  return {};
}

Result<void> validate_stage_models(const records::TextMap& models) {
  for (const auto& [stage, model] : models) {
    if (!contains(kModelStages, stage)) return fail("Unknown stage in stage models: " + stage);
    if (!contains(kModels, model)) {
      return fail("Invalid model '" + model + "' for stage " + stage + ": must be one of " + joined(kModels));
    }
  }
  return {};
}

Result<records::TaskDetail> set_gate_policies(state::AppState& state, std::string_view id,
                                              const records::TextMap& policies) {
  // Validator, member and event names must belong together: both maps are TextMaps, so the
  // compiler would accept a mixed-up pair.
  return replace_stage_map(state, id, policies, validate_gate_policies, &records::StateJson::gate_policies,
                           "gate_policies_updated", "policies");
}

Result<records::TaskDetail> set_stage_models(state::AppState& state, std::string_view id,
                                             const records::TextMap& models) {
  return replace_stage_map(state, id, models, validate_stage_models, &records::StateJson::stage_models,
                           "stage_models_updated", "models");
}

}  // namespace korvane::commands::tasks
