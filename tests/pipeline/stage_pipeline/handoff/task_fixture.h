// A project with one task on disk for the phase and hand-off tests (see
// support/task_project.h): the task starts in implementation at phase 0 of 3.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/task_state/state_json.h"
#include "support/task_project.h"

namespace korvane::testing {

namespace fs = std::filesystem;
using support::IdleProcess;
using support::kTaskId;
using support::read_text;
using support::RecordingInput;
using support::RecordingLauncher;
using support::task_document;
using support::write_text;

class TaskProject : public support::TaskProjectTest {
 protected:
  void SetUp() override {
    TaskProjectTest::SetUp();
    write_task("implementation");
  }

  // A task on `stage` at phase 0 of 3 with no events.
  records::StateJson base_state(std::string_view stage) const {
    records::StateJson state;
    state.id = std::string(kTaskId);
    state.status = "active";
    state.stage = std::string(stage);
    state.phase = 0;
    state.total_phases = 3;
    state.created_at = "2026-01-01T00:00:00Z";
    state.updated_at = "2026-01-01T00:00:00Z";
    return state;
  }

  void write_task(std::string_view stage) {
    write_state(base_state(stage));
    write_document(stage);
  }

  records::StateJson state() const { return disk_state(); }

  std::vector<nlohmann::json> events_of_type(std::string_view type) const {
    std::vector<nlohmann::json> found;
    for (const auto& event : state().events) {
      if (event.value("type", "") == type) found.push_back(event);
    }
    return found;
  }
};

}  // namespace korvane::testing
