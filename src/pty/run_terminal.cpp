// Spawning a task's run terminal and following its output until the shell ends.
#include "pty/run_terminal.h"

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ids.h"
#include "platform/pty_posix.h"
#include "platform/run_shell.h"
#include "pty/posix_pty_input.h"
#include "pty/posix_session_process.h"
#include "pty/unix_seconds.h"
#include "state/state.h"

namespace korvane::pty {
namespace {

using namespace std::chrono_literals;

// Errors of PosixPty::spawn that happen before any child exists.
bool failed_before_spawn(const std::string& error) {
  return error.starts_with("Failed to open a pseudo-terminal") ||
         error.starts_with("Failed to prepare the pseudo-terminal");
}

// The exit path: the session is no longer live and leaves the manager, unless
// the manager now holds another session under its id.
void end_session(const std::weak_ptr<platform::AppHandle>& weak_app,
                 const std::weak_ptr<PtySession>& weak_session) {
  auto session = weak_session.lock();
  if (!session) return;
  stop_session(*session);
  auto app = weak_app.lock();
  if (!app) return;
  auto state = app->state<state::AppState>();
  if (!state) return;
  auto manager = state->pty_manager.lock();
  if (manager.poisoned()) return;
  manager->remove_if_held(session);
}

// Drains the terminal so the shell never blocks on a full buffer, and notes the
// time of each chunk; ends once the shell has been reaped.
void follow_output(std::shared_ptr<platform::PosixPty> terminal,
                   std::shared_ptr<std::atomic<std::int64_t>> last_output_time,
                   std::weak_ptr<platform::AppHandle> weak_app,
                   std::weak_ptr<PtySession> weak_session) {
  for (;;) {
    auto chunk = terminal->read_some(100ms);
    if (chunk && !chunk->empty()) {
      last_output_time->store(unix_seconds_now());
      continue;
    }
    // Nothing came, or the terminal cannot be read (the child side closed).
    auto ended = terminal->wait_exit(chunk ? 20ms : 1000ms);
    if (!ended || *ended) break;
  }
  end_session(weak_app, weak_session);
}

}  // namespace

Result<std::shared_ptr<PtySession>> spawn_run_pty(const platform::AppHandlePtr& app,
                                                  const std::filesystem::path& working_dir,
                                                  std::string_view task_id,
                                                  std::string_view command) {
  auto shell = platform::run_terminal_shell();
  platform::PtyCommand spawn{.program = shell.program,
                             .args = shell.args,
                             .working_dir = working_dir,
                             .env_set = {},
                             .rows = kRunTerminalRows,
                             .columns = kRunTerminalColumns};
  auto started = platform::PosixPty::spawn(spawn);
  if (!started) {
    if (failed_before_spawn(started.error())) return fail("Failed to open PTY: " + started.error());
    return fail("Failed to spawn run command: " + started.error());
  }
  std::shared_ptr<platform::PosixPty> terminal = std::move(*started);

  auto session = std::make_shared<PtySession>(new_ulid_lower(), std::string(task_id),
                                              std::string(kRunStage),
                                              posix_session_process(terminal),
                                              posix_session_input(terminal));
  {
    // Best effort: without its command the shell is still the builder's terminal.
    auto writer = session->writer()->lock();
    if (!writer.poisoned() && *writer) {
      std::string typed(command);
      typed += '\r';
      if ((*writer)->write(typed)) (void)(*writer)->flush();
    }
  }
  try {
    std::thread(follow_output, terminal, session->last_output_time(),
                std::weak_ptr<platform::AppHandle>(app), std::weak_ptr<PtySession>(session))
        .detach();
  } catch (const std::system_error& error) {
    // Without its reader nobody would see the shell end; dropping it kills it.
    return fail(std::string("Failed to spawn run command: cannot start the output reader: ") +
                error.what());
  }
  return session;
}

Result<void> insert_run_session(PtyManager& manager, std::shared_ptr<PtySession> session) {
  KORVANE_TRY(manager.insert_session_with_limit(session));
  if (session->state() != SessionState::live) manager.remove_if_held(session);
  return {};
}

}  // namespace korvane::pty
