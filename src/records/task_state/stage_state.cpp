// Diagnostic labels of the stage statuses.
#include "records/task_state/stage_state.h"

namespace korvane::records {

std::string_view stage_status_label(StageStatus status) {
  static constexpr std::array<std::string_view, 7> labels{
      "NotStarted", "InProgress", "AwaitingApproval", "Approved", "ChangesRequested", "Failed", "Skipped"};
  return labels[static_cast<std::size_t>(status)];
}

}  // namespace korvane::records
