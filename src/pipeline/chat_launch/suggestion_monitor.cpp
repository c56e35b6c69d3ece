// The suggester run's claim and its monitor thread.
#include "pipeline/chat_launch/suggestion_monitor.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "pipeline/chat_launch/suggested_tasks_reading.h"
#include "pipeline/chat_launch/task_suggester.h"
#include "pipeline/chat_launch/task_suggestions_event.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::chat_launch {
namespace {

std::mutex run_mutex;
bool run_held = false;

enum class Lookup { running, over, unknown };

Lookup look_up(const platform::AppHandlePtr& app, const std::string& session_id) {
  auto state = app->state<state::AppState>();
  if (!state) return Lookup::unknown;
  auto manager = state->pty_manager.lock();
  if (manager.poisoned()) return Lookup::unknown;
  auto session = manager->get_session(session_id);
  if (!session || (*session)->state() != pty::SessionState::live) return Lookup::over;
  return Lookup::running;
}

void stop_overdue(const platform::AppHandlePtr& app, const std::string& session_id) {
  auto state = app->state<state::AppState>();
  if (!state) return;
  auto manager = state->pty_manager.lock();
  if (!manager.poisoned()) pty::kill_session_by_id(*manager, session_id);
}

void suggestion_monitor_loop(const std::weak_ptr<platform::AppHandle>& weak_app, const std::string& session_id,
                             const std::filesystem::path& korvane_dir, SuggesterRun run) {
  // Held for the whole loop: the clock of the services is read at every poll.
  const auto services = state::services_of(weak_app.lock());
  const SuggestionMonitorTimings timings = services->suggestion_timings;
  const auto deadline = services->clock.steady() + timings.limit;
  platform::AppHandlePtr app;
  for (;;) {
    std::this_thread::sleep_for(timings.poll);
    app = weak_app.lock();
    if (!app) return;
    if (look_up(app, session_id) == Lookup::over) break;
    if (services->clock.steady() >= deadline) {
      stop_overdue(app, session_id);
      break;
    }
    app.reset();
  }
  auto proposals = read_suggested_tasks(korvane_dir);
  // Free before the event, so a front end that asks again on it is not refused.
  run.release();
  if (proposals.empty())
    emit_task_suggestions_failed(app, "No task suggestions were produced");
  else
    emit_task_suggestions_changed(app, proposals);
}

}  // namespace

std::optional<SuggesterRun> SuggesterRun::claim() {
  std::lock_guard lock(run_mutex);
  if (run_held) return std::nullopt;
  run_held = true;
  return SuggesterRun();
}

SuggesterRun::SuggesterRun(SuggesterRun&& other) noexcept : held_(std::exchange(other.held_, false)) {}

SuggesterRun::~SuggesterRun() { release(); }

void SuggesterRun::release() {
  if (!std::exchange(held_, false)) return;
  std::lock_guard lock(run_mutex);
  run_held = false;
}

Result<void> start_suggestion_monitor(const platform::AppHandlePtr& app, std::string session_id,
                                      std::filesystem::path korvane_dir, SuggesterRun run) {
  try {
    std::thread(suggestion_monitor_loop, std::weak_ptr<platform::AppHandle>(app), std::move(session_id),
                std::move(korvane_dir), std::move(run))
        .detach();
  } catch (const std::exception& error) {
    return fail("Failed to start the task suggestion monitor: " + std::string(error.what()));
  }
  return {};
}

}  // namespace korvane::chat_launch
