// The jobs an opening starts after it has answered (the report of stages left
// running, the backlog grooming resume, the curator staleness refresh): held
// per application state, one of each name at a time, and ended (asked to stop,
// then joined) before another project is opened and at the quit, so that none
// of them runs on against the next project or past the exit.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/scoped_test_step.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Runs `job` on a thread held for `state` under `name`, after ending the
// state's job of that name. `job` must hold what keeps `state` alive. False,
// and `job` not run, once the state has been closed for the exit; a thread
// that cannot be made is a WARN, and `job` runs here then.
bool start_opening_job(state::AppState& state, const std::string& name, std::function<void(std::stop_token)> job);

// Asks every job of the state to stop and waits for each to have ended.
void end_opening_jobs(state::AppState& state);

// The same at the quit, and no job of the state starts after it: an opening
// still under way when the exit began leaves nothing running past it.
void close_opening_jobs_for_exit(state::AppState& state);

// Waits `delay` unless a stop is asked first; true when the whole wait passed.
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds delay);

// Test seam: while alive, wait_unless_stopped calls `wait` instead, on the
// job's thread with the job's stop token (tests hold a job in its wait to
// switch projects or quit while it waits).
using ScopedOpeningJobWait =
    ScopedTestStep<struct OpeningJobWaitTag, bool(const std::stop_token&, std::chrono::milliseconds)>;

}  // namespace korvane::commands::project
