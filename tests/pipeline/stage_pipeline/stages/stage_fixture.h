// One task on disk in a temporary project with the application over it (see
// support/task_project.h), on a stage whose status the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/task_state/state_json.h"
#include "support/task_project.h"

namespace korvane::stages::testing {

namespace fs = std::filesystem;
using support::IdleProcess;
using support::kTaskId;
using support::read_text;
using support::RecordingInput;
using support::RecordingLauncher;
using support::RecordingTelemetry;
using support::task_document;
using support::write_text;

class StageTaskTest : public support::TaskProjectTest {
 public:
  static records::StateJson base_state(std::string_view stage,
                                       records::StageStatus status = records::StageStatus::approved) {
    records::StateJson state;
    state.id = std::string(kTaskId);
    state.status = "active";
    state.stage = std::string(stage);
    state.total_phases = 3;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    state.stages.emplace();
    (*state.stages)[std::string(stage)].status = status;
    return state;
  }

 protected:
  void write_task(const records::StateJson& state) {
    write_state(state);
    write_document(state.stage);
  }
};

}  // namespace korvane::stages::testing
