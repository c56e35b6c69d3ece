// The grooming queue: the ids of the items waiting for a grooming agent, in
// arrival order, and the count of agents running, kept in AppState's
// grooming_queue for the whole process. At most three agents run at once; the
// queue lock is held only for the queue's own updates, never during a launch.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shell.h"
#include "store/app_services/services.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog_grooming {

// A launch starts only while no more than this many agents run.
inline constexpr std::uint64_t kMostRunningBeforeLaunch = 2;

// Appends the id unless it is queued already, then runs the scheduler on the
// caller's thread. A poisoned queue lock drops the request with
// "[backlog groomer] grooming_queue lock poisoned: <e>".
void enqueue_grooming(const platform::AppHandlePtr& app, state::AppState& state, std::string_view item_id);

// Launches agents for the front ids until the queue is empty or three run. An
// id whose launch fails goes back to the front and the queue waits for the
// next enqueue, kick or opening; the id of an item that no longer exists is
// forgotten and the next one tried.
void run_backlog_groomer(const platform::AppHandlePtr& app, state::AppState& state);

// Gives back one running slot (never below 0) and runs the scheduler; the
// grooming monitor's last step once its agent's session has ended.
void kick_backlog_groomer(const platform::AppHandlePtr& app);

// Empties the queue and zeroes the count, then queues every item of the open
// project's backlog whose grooming is "pending" and that is not promoted,
// newest first. An item left "running" with no live grooming agent of this
// process (its groomer died with the program) is put back to "pending" first
// and queued with them. Agents still running keep running; their kicks find 0.
// An item whose launch is under way is left to that launch, which keeps its slot.
void resume_backlog_grooming(const platform::AppHandlePtr& app, state::AppState& state);

// The resumption after a project's opening, which waits the resume delay of
// the monitor timings (2 s) first, so that a switch or a quit can end the wait.
void resume_grooming_after_open(const platform::AppHandlePtr& app);

// The exit's first step: from now on the queue launches nothing and a monitor
// whose agent ends neither settles its item nor kicks the queue, so stopping
// the sessions at exit cannot start a new agent that would outlive the process.
// Items left "running" or "pending" are resumed at the next opening.
void close_grooming_for_exit();
bool grooming_closed_for_exit();
// Lets grooming launch again after close_grooming_for_exit; for tests only,
// since a real exit never comes back.
void reopen_grooming_after_exit();

// The hooks that put this queue behind the backlog's grooming entry points.
app_services::GroomingHooks grooming_hooks();

}  // namespace korvane::backlog_grooming
