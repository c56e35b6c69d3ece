// Polling a grooming agent's session to its end, then settling its item.
#include "pipeline/backlog_grooming/groomer_monitor.h"

#include <optional>
#include <utility>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "pipeline/backlog/backlog_item_update.h"
#include "pipeline/backlog/backlog_store.h"
#include "pipeline/backlog_grooming/grooming_launch.h"
#include "pipeline/backlog_grooming/grooming_notices.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "store/state/keyed_file_lock.h"
#include "store/state/state.h"

namespace korvane::backlog_grooming {
namespace {

// What the settling did, told once the item's lock is let go.
struct GroomerSettlement {
  std::optional<std::string> problem;  // a line for the log
  bool changed = false;                // the item was (or should have been) marked failed
  bool written = false;                // ... and the mark was stored
};

bool grooming_settled(const backlog::BacklogItem& item) {
  return item.grooming_status == "completed" || item.grooming_status == "failed";
}

// Read, verdict and write under the item file's keyed lock, so a builder's
// edit or re-groom in between is never overwritten.
GroomerSettlement settle_groomed_item(const GroomerWatch& watch) {
  GroomerSettlement settlement;
  const std::string& id = watch.item_id;
  auto locked = state::with_guarded_path(watch.backlog_folder / (id + ".md"), [&]() -> Result<void> {
    auto item = backlog::load_backlog_item(watch.backlog_folder, id);
    if (!item) return fail(item.error());
    if (grooming_settled(*item)) return {};
    settlement.changed = true;
    auto marked = backlog::mark_grooming_failed(watch.backlog_folder, id, kGroomerExitedText);
    if (marked) {
      settlement.written = true;
    } else {
      settlement.problem = "[backlog groomer monitor] failed to mark " + id + " failed: " + marked.error();
    }
    return {};
  });
  if (!locked)
    settlement.problem =
        "[backlog groomer monitor] could not read item " + id + " after session exit: " + locked.error();
  return settlement;
}

void settle_and_announce(const platform::AppHandlePtr& app, state::AppState& state, const GroomerWatch& watch) {
  const GroomerSettlement settlement = settle_groomed_item(watch);
  if (settlement.problem) grooming_line(*settlement.problem);
  if (!settlement.changed) return;
  // The commit goes to the project the item belongs to, never to one opened since.
  auto current = backlog::backlog_dir(state);
  if (settlement.written && current && *current == watch.backlog_folder) {
    announce_item_written(app, state, watch.item_id);
  } else {
    announce_backlog_changed(app);
  }
}

}  // namespace

void watch_groomer_session(agent_monitors::MonitorClock& clock, const GroomerWatch& watch) {
  const agent_monitors::MonitorTimings timings = clock.timings();
  std::uint32_t polls = 0;
  bool given_up = false;
  while (state::AppState* state = clock.wait(given_up ? timings.grooming_slow_poll : timings.grooming_poll)) {
    // Unknown (a poisoned manager lock) counts as live: a run one cannot see is never settled.
    if (agent_monitors::session_liveness(*state, watch.session_id) != agent_monitors::SessionLiveness::gone) {
      if (!given_up && ++polls >= timings.grooming_polls) {
        given_up = true;
        grooming_line("[backlog groomer monitor] session " + watch.session_id + " for " + watch.item_id +
                      " still active after " + std::to_string(timings.grooming_polls) + "s — giving up monitor");
      }
      continue;
    }
    // At exit the sessions are stopped on purpose: the item stays as it is for
    // the next opening's resumption, and no kick may launch another agent.
    if (grooming_closed_for_exit()) return;
    settle_and_announce(clock.app(), *state, watch);
    kick_backlog_groomer(clock.app());
    return;
  }
}

Result<void> start_groomer_monitor(const platform::AppHandlePtr& app, GroomerWatch watch) {
  return agent_monitors::start_monitor(
      app, "backlog groomer",
      [watch = std::move(watch)](agent_monitors::MonitorClock& clock) { watch_groomer_session(clock, watch); });
}

}  // namespace korvane::backlog_grooming
