// The grooming queue's operations over AppState's grooming_queue.
#include "pipeline/backlog_grooming/grooming_queue.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "agents/monitors/monitor_timings.h"
#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_store.h"
#include "store/state/agent_claim.h"
#include "pipeline/backlog_grooming/grooming_launch.h"
#include "pipeline/backlog_grooming/grooming_notices.h"
#include "agents/pty/pty_session.h"
#include "base/logging/log.h"
#include "store/state/state.h"

namespace korvane::backlog_grooming {
namespace {

using QueueGuard = Guarded<backlog::GroomingQueue>::Guard;

// Process-wide rather than per state: there is one exit, and it ends the process.
std::atomic<bool> grooming_closing{false};

void report_poisoned_queue() {
  grooming_line("[backlog groomer] grooming_queue lock poisoned: " + std::string(kPoisonedLockText));
}

bool is_queued(const backlog::GroomingQueue& queue, std::string_view item_id) {
  return std::find(queue.queued_ids.begin(), queue.queued_ids.end(), item_id) != queue.queued_ids.end();
}

// Queued, or taken and being launched right now: either way it gets its agent.
bool is_waiting_or_launching(const backlog::GroomingQueue& queue, std::string_view item_id) {
  return is_queued(queue, item_id) || queue.launching_ids.contains(item_id);
}

void release_slot(backlog::GroomingQueue& queue) {
  if (queue.running_count > 0) --queue.running_count;
}

// The front id with its slot taken; none when the queue is empty, three run,
// or the application is exiting. `poisoned` tells the caller to stop.
std::optional<std::string> take_front(state::AppState& state, bool& poisoned) {
  poisoned = false;
  if (grooming_closed_for_exit()) return std::nullopt;
  QueueGuard queue = state.grooming_queue.lock();
  poisoned = queue.poisoned();
  if (poisoned) return std::nullopt;
  if (queue->running_count > kMostRunningBeforeLaunch || queue->queued_ids.empty()) return std::nullopt;
  std::string item_id = std::move(queue->queued_ids.front());
  queue->queued_ids.pop_front();
  ++queue->running_count;
  queue->launching_ids.insert(item_id);
  return item_id;
}

// After a launch that started nothing: the slot back, and the id back at the
// front when it is to be tried again. False on a poisoned lock (the id is lost).
bool give_back(state::AppState& state, const std::string& item_id, GroomingLaunch launched) {
  QueueGuard queue = state.grooming_queue.lock();
  if (queue.poisoned()) return false;
  queue->launching_ids.erase(item_id);
  release_slot(*queue);
  if (launched == GroomingLaunch::retry_later && !is_queued(*queue, item_id)) queue->queued_ids.push_front(item_id);
  return true;
}

// After a launch that started its agent: the session is live now, where a
// resumption sees it.
void launch_done(state::AppState& state, const std::string& item_id) {
  QueueGuard queue = state.grooming_queue.lock();
  if (!queue.poisoned()) queue->launching_ids.erase(item_id);
}

// Whether this process runs a live grooming agent for the item: a project
// opened again (a switch and back) finds its own agents still working.
bool groomer_live_here(state::AppState& state, std::string_view item_id) {
  const std::string owner = groomer_owner_key(item_id);
  auto manager = state.pty_manager.lock();
  // A manager one cannot see is taken as holding the agent: a run one cannot
  // see is never put back.
  if (manager.poisoned()) return true;
  for (const auto& [id, session] : manager->sessions()) {
    if (session && session->task_id() == owner && session->state() == pty::SessionState::live) return true;
  }
  return false;
}

// An item left "running" by a groomer that is gone (the program stopped or
// crashed under it) waits again, as after a launch that started nothing, so
// the resumption queues it with the other pending items.
bool put_back_orphaned(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& folder,
                       const std::string& item_id) {
  bool put_back = false;
  auto reset = backlog::update_backlog_item(folder, item_id, [&](backlog::BacklogItem& item) {
    // Read again under the item's lock: an agent may have settled it meanwhile.
    if (item.grooming_status != "running") return;
    item.grooming_status = "pending";
    item.grooming_error.reset();
    put_back = true;
  });
  if (!reset) {
    grooming_line("[backlog groomer] resume: failed to put " + item_id + " back to pending: " + reset.error());
    return false;
  }
  if (put_back) {
    grooming_line("[backlog groomer] resume: " + item_id + " was left running by a groomer that is gone; queued again");
    announce_item_written(app, state, item_id);
  }
  return put_back;
}

void enqueue_through_entry_point(const platform::AppHandlePtr& app, std::string_view item_id) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (state) enqueue_grooming(app, *state, item_id);
}

}  // namespace

void enqueue_grooming(const platform::AppHandlePtr& app, state::AppState& state, std::string_view item_id) {
  {
    QueueGuard queue = state.grooming_queue.lock();
    if (queue.poisoned()) {
      queue.unlock();
      report_poisoned_queue();
      return;
    }
    if (!is_waiting_or_launching(*queue, item_id)) queue->queued_ids.emplace_back(item_id);
  }
  run_backlog_groomer(app, state);
}

void run_backlog_groomer(const platform::AppHandlePtr& app, state::AppState& state) {
  for (;;) {
    bool poisoned = false;
    const std::optional<std::string> item_id = take_front(state, poisoned);
    if (poisoned) report_poisoned_queue();
    if (!item_id) return;
    const GroomingLaunch launched = start_grooming_agent(app, state, *item_id);
    if (launched == GroomingLaunch::started) {
      launch_done(state, *item_id);
      continue;
    }
    if (!give_back(state, *item_id, launched)) return;
    // A vanished item holds nothing back; any other failure would meet the
    // next item as well, so the queue waits for its next push.
    if (launched != GroomingLaunch::dropped) return;
  }
}

void kick_backlog_groomer(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return;
  {
    QueueGuard queue = state->grooming_queue.lock();
    if (!queue.poisoned()) release_slot(*queue);
  }
  run_backlog_groomer(app, *state);
}

void resume_backlog_grooming(const platform::AppHandlePtr& app, state::AppState& state) {
  auto folder = backlog::backlog_dir(state);
  if (!folder) {
    grooming_line("[backlog groomer] resume: resolve_dir failed: " + folder.error());
    return;
  }
  // Launches under way keep their slots and their items: their sessions are not
  // live yet, so the scan below would take their items for orphans.
  std::set<std::string, std::less<>> launching;
  {
    QueueGuard queue = state.grooming_queue.lock();
    if (!queue.poisoned()) {
      queue->queued_ids.clear();
      launching = queue->launching_ids;
      queue->running_count = launching.size();
    }
  }
  std::size_t queued = 0;
  std::size_t left_running = 0;
  for (const backlog::BacklogItem& item : backlog::list_backlog_items(*folder)) {
    if (item.promoted_task_id || launching.contains(item.id)) continue;
    bool waiting = item.grooming_status == "pending";
    // Only a groomer that is gone from every window leaves an orphan: one that
    // another window runs goes on there.
    if (item.grooming_status == "running") {
      if (!groomer_live_here(state, item.id) && !state::agent_claimed_elsewhere(groomer_claim_key(*folder, item.id)))
        waiting = put_back_orphaned(app, state, *folder, item.id);
      else
        ++left_running;
    }
    if (!waiting) continue;
    enqueue_grooming(app, state, item.id);
    ++queued;
  }
  // Said once the queue has launched what it could: what a look at another window's
  // grooming waits for before it judges that this opening left it alone.
  logging::log_info(kGroomingLogTarget, "[backlog groomer] resumed after opening",
                    {{"queued", queued}, {"left_running", left_running}});
}

void resume_grooming_after_open(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (state) resume_backlog_grooming(app, *state);
}

void close_grooming_for_exit() { grooming_closing.store(true); }

bool grooming_closed_for_exit() { return grooming_closing.load(); }

void reopen_grooming_after_exit() { grooming_closing.store(false); }

app_services::GroomingHooks grooming_hooks() { return {&enqueue_through_entry_point, &resume_grooming_after_open}; }

}  // namespace korvane::backlog_grooming
