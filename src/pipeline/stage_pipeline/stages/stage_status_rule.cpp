// The builder sees a resubmitted stage as waiting for them again, never as started anew.
#include "pipeline/stage_pipeline/stages/stage_status_rule.h"

namespace korvane::stages {

void mark_stage_content_written(records::StageState& stage) {
  using records::StageStatus;
  const bool waits = stage.status == StageStatus::awaiting_approval || stage.status == StageStatus::changes_requested;
  stage.status = waits ? StageStatus::awaiting_approval : StageStatus::in_progress;
}

}  // namespace korvane::stages
