// The lens and summariser monitors on the shared monitor frame.
#include "reviews/agents/review_watchers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "agents/monitors/monitor_thread.h"
#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "base/logging/log.h"
#include "reviews/agents/review_finalize.h"
#include "reviews/agents/review_sessions.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"
#include "store/state/state.h"

namespace korvane::review_agents {
namespace {

namespace am = agent_monitors;
using records::ReviewRunStatus;

// Polls one agent per monitor until its work is stored or its session is over. A lens watcher
// reads the leg from the runs file first and asks after the session second, and the pair decides
// between polling on, stopping the agent and failing the leg. A summariser watcher only waits for
// the agent's report or the session's end and changes no run. Both own copies of their root and
// ids, and get the state afresh from the clock at each poll.
constexpr std::string_view kWatchTarget = "korvane_lib::review_agents";

struct LegWatch {
  std::filesystem::path root;
  std::string review_id;
  std::string lens;
  std::string session_id;
};

bool leg_is_open(ReviewRunStatus status) {
  return status == ReviewRunStatus::pending || status == ReviewRunStatus::running;
}

// What the runs file says of the watched leg: open, ended (or gone), or not known this poll.
enum class LegView { open, ended, unreadable };

// The caller keeps read_warned between polls, so a streak of failed reads logs one warning; a good
// read clears it and the next streak warns again.
LegView view_leg(const LegWatch& watch, bool& read_warned) {
  auto runs = reviews::load_reviews(watch.root);
  if (!runs) {
    if (!read_warned)
      logging::log_warn(kWatchTarget, "Warning: failed to read the review runs for the " + watch.lens +
                                          " leg of review " + watch.review_id + ", trying again: " + runs.error());
    read_warned = true;
    return LegView::unreadable;
  }
  read_warned = false;
  auto run =
      std::find_if(runs->begin(), runs->end(), [&](const records::Review& r) { return r.id == watch.review_id; });
  // A deleted run counts as ended, so the watcher stops the agent and has no leg to fail.
  if (run == runs->end()) return LegView::ended;
  auto leg = std::find_if(run->legs.begin(), run->legs.end(),
                          [&](const records::ReviewLeg& l) { return l.lens == watch.lens; });
  if (leg == run->legs.end() || !leg_is_open(leg->status)) return LegView::ended;
  return LegView::open;
}

// The agent is gone (died or stopped) with its leg open: fail it, finalise, unregister.
void fail_abandoned_leg(const platform::AppHandlePtr& app, state::AppState& state, const LegWatch& watch) {
  {
    // The inner block ends the lock before finalising, because finalize_review_run takes the same
    // mutex itself.
    auto held = state.reviews_store_mutex.lock();
    if (!held.poisoned()) {
      auto failed = reviews::fail_review_leg(watch.root, watch.review_id, watch.lens);
      if (!failed)
        logging::log_warn(kWatchTarget, "Warning: failed to resolve dead " + watch.lens + " leg of review " +
                                            watch.review_id + ": " + failed.error());
    }
  }
  finalize_review_run(app, watch.root, watch.review_id);
  // Unregistering comes last: the sweep takes an open leg without a registered session for dead,
  // so the entry stays until the leg has been dealt with.
  unregister_review_session(state, watch.review_id, watch.lens);
}

void watch_review_leg(am::MonitorClock& clock, const LegWatch& watch) {
  const am::MonitorTimings timings = clock.timings();
  // Counted from the start of this watcher, with the timings read once; a later change of timings
  // does not reach a watch already running.
  const auto deadline = clock.limit_now() + timings.review_leg_limit;
  bool read_warned = false;
  // Set at the first poll that finds the session over and the file unreadable; it starts the grace
  // period, not the time limit.
  std::optional<std::chrono::steady_clock::time_point> unreadable_since_end;
  // A null state ends the watch and leaves the leg as it stands.
  while (state::AppState* state = clock.wait(timings.review_leg_poll)) {
    const LegView leg = view_leg(watch, read_warned);
    // Tested before liveness, so an agent that exits after its leg was read as ended is not
    // treated as having abandoned it.
    if (leg == LegView::ended) {
      reap_review_session(*state, watch.session_id, watch.lens + " leg");
      unregister_review_session(*state, watch.review_id, watch.lens);
      return;
    }
    // An unreadable file says nothing of the leg: a live agent is left to
    // work, and a dead one's leg is failed once the file reads again.
    const am::SessionLiveness liveness = am::session_liveness(*state, watch.session_id);
    // With liveness unknown neither the time limit nor the grace period is tested; the next poll
    // decides.
    if (liveness == am::SessionLiveness::unknown) continue;
    if (liveness == am::SessionLiveness::live) {
      // The limit applies to a live agent whether its leg was read as open or could not be read.
      if (clock.limit_now() < deadline) continue;
      // A wedged reviewer would hold its run open for good.
      reap_review_session(*state, watch.session_id, watch.lens + " leg");
      logging::log_warn(kWatchTarget, "Warning: the " + watch.lens + " leg of review " + watch.review_id +
                                          " ran past its time limit; its agent was stopped");
    } else if (leg == LegView::unreadable) {
      if (!unreadable_since_end) unreadable_since_end = clock.limit_now();
      // With a grace of 30 s and the first such poll at 100 s, polls before 130 s wait on, and the
      // first at or after 130 s goes on to fail the leg. If the file reads again earlier, the
      // leg's own status decides.
      if (clock.limit_now() - *unreadable_since_end < timings.review_unreadable_grace) continue;
    }
    // Reached by a live agent past its limit, a dead one with an open leg, and a dead one whose
    // file stayed unreadable through the grace period.
    fail_abandoned_leg(clock.app(), *state, watch);
    return;
  }
}

// A failed read, a missing run, no report and a report from another source all give false, so the
// caller just polls again.
bool agent_report_stored(const std::filesystem::path& root, const std::string& review_id) {
  auto runs = reviews::load_reviews(root);
  if (!runs) return false;
  auto run = std::find_if(runs->begin(), runs->end(), [&](const records::Review& r) { return r.id == review_id; });
  return run != runs->end() && run->report && run->report->source == records::ReviewReportSource::agent;
}

}  // namespace

Result<void> start_review_leg_watcher(const platform::AppHandlePtr& app, std::filesystem::path root,
                                      std::string review_id, std::string lens, std::string session_id) {
  // Moved into the monitor's closure, which outlives this call and so must not refer to the
  // caller's strings.
  LegWatch watch{std::move(root), std::move(review_id), std::move(lens), std::move(session_id)};
  return am::start_monitor(app, "review leg",
                           [watch = std::move(watch)](am::MonitorClock& clock) { watch_review_leg(clock, watch); });
}

Result<void> start_review_summariser_watcher(const platform::AppHandlePtr& app, std::filesystem::path root,
                                             std::string review_id, std::string session_id) {
  return am::start_monitor(app, "review summariser",
                           [root = std::move(root), review_id = std::move(review_id),
                            session_id = std::move(session_id)](am::MonitorClock& clock) {
                             const auto poll = clock.timings().review_summariser_poll;
                             while (state::AppState* state = clock.wait(poll)) {
                               // Looked at before liveness, so a stored report gets its session
                               // reaped even if that session has just ended.
                               if (agent_report_stored(root, review_id)) {
                                 reap_review_session(*state, session_id, "summariser");
                                 return;
                               }
                               // Only a session known to be gone ends the watch; an unknown one is
                               // polled again. There is no time limit here, unlike for a leg.
                               if (am::session_liveness(*state, session_id) == am::SessionLiveness::gone) return;
                             }
                           });
}

}  // namespace korvane::review_agents
