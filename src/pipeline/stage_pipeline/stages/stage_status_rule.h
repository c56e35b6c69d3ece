// What a write of stage content does to that stage's status.
#pragma once

#include "records/task_state/stage_state.h"

namespace korvane::stages {

// A stage waiting for the builder, or sent back, waits again; any other becomes in progress.
void mark_stage_content_written(records::StageState& stage);

}  // namespace korvane::stages
