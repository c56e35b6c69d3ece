// The task's workflow classification (`workflow` of state.json): tier, template, stage list,
// classifier and rationale. Every text is kept as it came; the value sets of tier, template
// and stages are checked by the classification tool, not here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/record.h"

namespace korvane::records {

struct WorkflowClassification {
  std::string tier;
  std::string template_name;
  std::vector<std::string> stages;
  std::string classified_by;
  std::optional<std::string> rationale;
  bool operator==(const WorkflowClassification&) const = default;
};

// Who classified: the scope agent's tool, or the loader rebuilding it from an event.
inline constexpr std::string_view kClassifiedByScopeAgent = "scope-agent";
inline constexpr std::string_view kClassifiedByRecovery = "recovery";

// Rebuilds a classification from the newest "workflow_classified" event of a task's event
// log; none when there is no such event or its `stages` holds no text.
std::optional<WorkflowClassification> recover_workflow_classification(const std::vector<nlohmann::json>& events);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::WorkflowClassification> {
  static constexpr std::string_view name = "WorkflowClassification";
  static inline const auto fields = std::tuple{
      req("tier", &records::WorkflowClassification::tier),
      req("template", &records::WorkflowClassification::template_name),
      req("stages", &records::WorkflowClassification::stages),
      req("classifiedBy", &records::WorkflowClassification::classified_by).alias("classified_by"),
      opt("rationale", &records::WorkflowClassification::rationale),
  };
};

}  // namespace korvane::codec
