// Recovering a lost workflow classification from the task's event log.
#include "records/task_state/workflow_classification.h"

#include <nlohmann/json.hpp>

namespace korvane::records {
namespace {

// A missing member and one that is not text both come back as empty text.
std::string text_member(const nlohmann::json& event, const char* key) {
  const auto it = event.find(key);
  if (it == event.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

std::optional<WorkflowClassification> recover_workflow_classification(const std::vector<nlohmann::json>& events) {
  // Only the newest classification event counts, even when an older one is complete.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (!event->is_object()) continue;
    const auto type = event->find("type");
    // A `type` that is not text simply compares unequal, so it needs no check of its own.
    if (type == event->end() || *type != "workflow_classified") continue;

    WorkflowClassification recovered;
    if (const auto stages = event->find("stages"); stages != event->end() && stages->is_array()) {
      for (const auto& stage : *stages) {
        // Entries that are not text are dropped and the rest keep their order:
        // ["scope",3,"review"] gives scope, review.
        if (stage.is_string()) recovered.stages.push_back(stage.get<std::string>());
      }
    }
    if (recovered.stages.empty()) return std::nullopt;
    // Only the stages decide whether recovery succeeds; a missing tier or template is left empty.
    recovered.tier = text_member(*event, "tier");
    recovered.template_name = text_member(*event, "template");
    // Looked up without text_member, which would turn a missing rationale into an empty one
    // instead of leaving it absent.
    if (const auto rationale = event->find("rationale"); rationale != event->end() && rationale->is_string()) {
      recovered.rationale = rationale->get<std::string>();
    }
    recovered.classified_by = kClassifiedByRecovery;
    return recovered;
  }
  return std::nullopt;
}

}  // namespace korvane::records
