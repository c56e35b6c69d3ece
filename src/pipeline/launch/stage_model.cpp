// The per-stage model keys and the scope pass that picks between two of them.
#include "pipeline/launch/stage_model.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "agents/docs/agent_model.h"
#include "base/text_lines.h"

namespace korvane::agent_launch {
namespace {

// Stages other than scope use their own name as the key. For scope, "continue" has no pass of its
// own and takes the one found in the history: after a "start" launch it gives "scope_initial",
// after "approve_initial" "scope_full". With no usable event the comparison with "full" is false,
// so the key is "scope_initial".
std::string model_key(const records::StateJson& state, std::string_view stage, std::string_view launch_mode) {
  if (stage != "scope") return std::string(stage);
  if (launch_mode == "autonomous" || launch_mode == "approve_initial") return "scope_full";
  if (launch_mode == "continue") return scope_model_kind(state.events) == "full" ? "scope_full" : "scope_initial";
  return "scope_initial";
}

std::string allowed_models_text() {
  return join_texts(std::vector<std::string>(agent_docs::kAgentModels.begin(), agent_docs::kAgentModels.end()), ", ");
}

}  // namespace

std::optional<std::string> scope_model_kind(const std::vector<nlohmann::json>& events) {
  // New launches are appended at the end, so walking backwards meets the newest first. For
  // "start", "approve_initial", "continue" the walk skips "continue" and answers "full" from
  // "approve_initial".
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (!event->is_object()) continue;
    const auto type = event->find("type");
    const auto stage = event->find("stage");
    const auto mode = event->find("mode");
    // The end check must come before the dereference. A value that is not text compares unequal
    // and skips the event too.
    if (type == event->end() || *type != "stage_agent_started") continue;
    if (stage == event->end() || *stage != "scope") continue;
    // get_ref below throws on a value that is not a string, so such events are skipped here.
    if (mode == event->end() || !mode->is_string()) continue;
    const std::string& text = mode->get_ref<const std::string&>();
    if (text == "start") return "initial";
    if (text == "autonomous" || text == "approve_initial") return "full";
  }
  return std::nullopt;
}

std::optional<std::string> stage_model_override(const records::StateJson& state, std::string_view stage,
                                                std::string_view launch_mode) {
  // Leaves before model_key, which may scan the whole event list.
  if (!state.stage_models || state.stage_models->empty()) return std::nullopt;
  const std::string key = model_key(state, stage, launch_mode);
  const auto found = state.stage_models->find(key);
  if (found == state.stage_models->end()) return std::nullopt;
  const std::string& value = found->second;
  // The match is exact, so a different letter case or a stray space makes the entry unknown.
  if (std::find(agent_docs::kAgentModels.begin(), agent_docs::kAgentModels.end(), value) !=
      agent_docs::kAgentModels.end())
    return value;
  const std::string line = "[stage_model_override] unknown model `" + value + "` for stage key `" + key +
                           "`; dropping (allowed: " + allowed_models_text() + ")\n";
  std::fputs(line.c_str(), stderr);
  return std::nullopt;
}

StageModelChoice choose_stage_model(std::string_view role, const records::StateJson& state, std::string_view stage,
                                    std::string_view launch_mode) {
  agent_docs::AgentModel document = agent_docs::extract_agent_model(role);
  auto override_model = stage_model_override(state, stage, launch_mode);
  // A dropped override counts as none, so the document's model is used. An accepted one replaces
  // the model alone and is paired with the document's effort.
  return {.model = override_model ? std::move(override_model) : std::move(document.model),
          .effort = std::move(document.effort)};
}

}  // namespace korvane::agent_launch
