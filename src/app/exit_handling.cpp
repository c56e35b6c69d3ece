// Exit steps in their fixed order. Grooming is closed and the monitors are
// stopped and joined before anything else stops, so no stopped agent's monitor
// launches another or settles its run; the opened project's report of stages
// left by an earlier run is ended and joined, so it writes nothing past the
// exit. Sessions get their graceful stop first;
// once analytics is done, whatever is left of their process groups is killed,
// since nothing on this platform ends the agents with us, and their readers are
// waited for. The waiting tool
// calls still pending are closed then, so none keeps the state alive.
#include "app/exit_handling.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "commands/project/opening_jobs.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "base/logging/log.h"
#include "base/read_text_file.h"
#include "platform/containment/run_marks.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/reader_tally.h"
#include "startup/leftover_agent_files.h"
#include "store/state/state.h"
#include "store/app_services/services.h"
#include "services/telemetry/session_events.h"

namespace korvane::app {
namespace {

constexpr std::string_view kExitLogTarget = "korvane_lib::app::exit";

// Every monitor ends at its next wait and none starts; the exit waits for them
// within its limit, as the process's end would otherwise cut one off mid-step
// while the steps below change what it reads.
void stop_monitors(state::AppState& state, const ExitServices& services) {
  const auto monitors = state.services()->monitors;
  if (!monitors || monitors->stop_and_join(services.monitor_join_limit)) return;
  logging::log_warn(
      kExitLogTarget, "[exit] monitors still running at the limit are left to end with the process",
      {{"running", monitors->running()}, {"limit_ms", static_cast<std::int64_t>(services.monitor_join_limit.count())}});
}

void stop_presence(state::AppState& state, const ExitServices& services) {
  auto guard = state.presence.lock();
  if (guard.poisoned()) return;
  std::unique_ptr<presence::PresenceService> service = std::move(*guard);
  if (service && services.stop_presence_heartbeat) services.stop_presence_heartbeat(std::move(service));
}

void stop_sessions(state::AppState& state) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return;
  std::vector<std::string> ids;
  for (const auto& [id, session] : manager->sessions()) ids.push_back(id);
  for (const auto& id : ids) {
    auto session = manager->get_session(id);
    // Marked as the quit's, so the page after the restart tells the stage was cut short.
    if (session) pty::stop_session_for_exit(**session);
  }
}

void end_analytics_session(state::AppState& state, const ExitServices& services) {
  auto guard = state.telemetry.lock();
  if (guard.poisoned() || !*guard || !services.track_session_end) return;
  services.track_session_end(*guard);  // the lock stays held until the end is persisted
}

void kill_remaining_sessions(state::AppState& state, const ExitServices& services) {
  std::vector<std::shared_ptr<pty::PtySession>> sessions;
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return;
    for (const auto& [id, session] : manager->sessions()) sessions.push_back(session);
  }
  for (auto& session : sessions) (void)pty::kill_session_tree(*session, services.session_kill_limit);
}

// A reader reports its session's end through the logging pipeline and the
// state; still running when the process tears down its statics, it would
// crash the quit.
void wait_for_readers(const ExitServices& services) {
  if (const auto running = pty::running_session_readers(); running > 0)
    logging::log_info(kExitLogTarget, "[exit] waiting for the session readers still running",
                      {{"running", static_cast<std::int64_t>(running)}});
  if (pty::wait_for_session_readers(services.reader_join_limit)) return;
  logging::log_warn(kExitLogTarget,
                    "[exit] session readers still running at the limit are left to end with the process",
                    {{"running", static_cast<std::int64_t>(pty::running_session_readers())},
                     {"limit_ms", static_cast<std::int64_t>(services.reader_join_limit.count())}});
}

// Deletes .mcp-port only while it still names this instance's server: another
// window of the same project may have written its own since.
void delete_own_port_file(state::AppState& state) {
  auto root = state.current_repo_path();
  if (!root) return;
  auto port = state.mcp_port();
  if (!port) return;
  std::filesystem::path file = *root / ".korvane" / ".mcp-port";
  auto read = read_text_file(file);
  if (!read) return;
  const std::string& content = *read;
  std::string first_line = content.substr(0, content.find('\n'));
  if (first_line != std::to_string(*port)) return;
  if (auto token = state.mcp_token()) {
    auto newline = content.find('\n');
    if (newline == std::string::npos || content.substr(newline + 1) != *token) return;
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

ExitServices default_exit_services() {
  ExitServices services;
  services.stop_presence_heartbeat = [](std::unique_ptr<presence::PresenceService>) {};
  services.track_session_end = [](std::shared_ptr<telemetry::TelemetryClient> client) {
    telemetry::track_session_end(client);
  };
  return services;
}

void run_exit_steps(state::AppState& state, const ExitServices& services) {
  // First, so the grooming monitors of the sessions stopped below launch no
  // new agent that would outlive the exit unwatched.
  backlog_grooming::close_grooming_for_exit();
  stop_monitors(state, services);
  // Before the sessions stop: it reads them, and marks in the project what ended with an earlier run.
  commands::project::close_opening_jobs_for_exit(state);
  stop_presence(state, services);
  stop_sessions(state);
  end_analytics_session(state, services);
  kill_remaining_sessions(state, services);
  wait_for_readers(services);
  // Their callers are gone; what they still waited for is answered as cancelled.
  state.close_pending_requests();
  // The sessions are gone: what they were started with (tokens, prompts) goes too,
  // also a file whose session could not remove it.
  startup::remove_agent_files_of_run(startup::agent_file_folders(), platform::own_run_mark());
  delete_own_port_file(state);
}

void handle_run_event(const platform::AppHandlePtr& app, platform::RunEvent event, const ExitServices& services) {
  if (event != platform::RunEvent::Exit) return;
  auto state = app->state<state::AppState>();
  if (state) run_exit_steps(*state, services);
}

}  // namespace korvane::app
