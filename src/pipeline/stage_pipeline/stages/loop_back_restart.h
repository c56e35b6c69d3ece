// The road every loop-back takes once someone decides a task goes back to
// implementation: the task's sessions stop, the loop-back is recorded, the
// front end hears of it, the caller answers, and the implementer starts. The
// builder's commands, the agents' tool and the approval's recovery after a sync
// conflict differ only in the named parts of LoopBackRestart.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/loop_back.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stages {

// Where the stop of the task's sessions falls on the road.
enum class SessionsStop {
  // Before the record, which then reads the task as the stopped agents left it;
  // a failed stop is the error and nothing is recorded.
  before_record,
  // After a record something else made (an approval that met a sync conflict
  // has already sent the task back); a failed stop is the error.
  after_record,
  // After the answer: the caller is one of the task's own agents and must hear
  // its answer before its session goes. A failed stop is only logged (there is
  // no one left to tell), and then no implementer starts.
  after_answer,
};

// The caller's own record of the loop-back, run at its place on the road. It
// gives the stage the task left, or nothing when the loop-back was recorded
// before: then nothing else happens and the road ends without error.
using LoopBackRecord = std::function<Result<std::optional<std::string>>()>;

// The record step of a loop-back already recorded by the caller's own step.
LoopBackRecord already_recorded(std::string from_stage);

struct LoopBackRestart {
  std::string_view task_id;
  records::LoopBackActor actor = records::LoopBackUser{};
  // The reason the front end is told.
  std::string_view reason;
  SessionsStop stop = SessionsStop::before_record;
  LoopBackRecord record;
  // Whether the loop-back counts as "task.looped_back" in the analytics.
  bool tracked = false;
  // Runs after the front end was told, with the stage the task left.
  std::function<void(std::string_view from_stage)> answer;
  // Where the warnings of a failed stop (after the answer) or start are logged.
  std::string_view log_target;
  std::string_view stop_failed_warning;
  std::string_view start_failed_warning;
};

// The road in its order: stop (before_record), record, stop (after_record),
// "korvane:looped-back", "task.looped_back", answer, stop (after_answer), the
// implementer's start. Errors come only from the steps before the front end is
// told; a failed start is logged, never an error.
Result<void> loop_back_and_restart(const platform::AppHandlePtr& app, state::AppState& state,
                                   const LoopBackRestart& road);

// "korvane:looped-back" alone, for a loop-back whose implementer the caller
// starts later or not at all (a launch refused on an owed conflict).
void announce_loop_back(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view from_stage,
                        const records::LoopBackActor& actor, std::string_view reason);

}  // namespace korvane::stages
