// Spawning a task's run terminal with its reader.
#include "agents/pty/run_terminal.h"

#include <string>
#include <utility>

#include "base/ids.h"
#include "platform/pty_posix.h"
#include "platform/run_shell.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/run_history.h"
#include "agents/pty/session_reader.h"
#include "agents/pty/session_registration.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::pty {
namespace {

// Errors of PosixPty::spawn that happen before any child exists.
bool failed_before_spawn(const std::string& error) {
  // Goes by the opening words of the error text, so these must stay in step with the messages of
  // PosixPty::spawn. An error with any other opening is reported as a failure to spawn the
  // command.
  return error.starts_with("Failed to open a pseudo-terminal") ||
         error.starts_with("Failed to prepare the pseudo-terminal");
}

}  // namespace

// Starts the shell without the command, wraps its terminal in a session, types the command in as
// input and starts the reader last. The session returned is not yet in a manager;
// insert_run_session does that.
Result<std::shared_ptr<PtySession>> spawn_run_pty(const platform::AppHandlePtr& app,
                                                  const std::filesystem::path& working_dir, std::string_view task_id,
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
  // Shared from here on, since the session's process, its input and the reader's context are each
  // made from it.
  std::shared_ptr<platform::PosixPty> terminal = std::move(*started);

  SessionLaunch launch{.launch_mode = std::string(kRunStage),
                       .run_command = std::string(command),
                       .child_pid = static_cast<std::uint32_t>(terminal->pid()),
                       .timings = state::services_of(app)->session_timings};
  auto session = std::make_shared<PtySession>(new_ulid_lower(), std::string(task_id), std::string(kRunStage),
                                              posix_session_process(terminal), posix_session_input(terminal),
                                              std::move(launch), std::nullopt);
  // Set before the reader starts, so the first chunk already has a history to go into.
  session->set_run_history(std::make_shared<RunHistory>());
  {
    // Best effort: without its command the shell is still the builder's terminal.
    auto writer = session->writer()->lock();
    // The inner block lets go of the writer's lock before the reader starts.
    if (!writer.poisoned() && *writer) {
      std::string typed(command);
      // A carriage return is what the Enter key sends, so "make" goes out as "make\r" and the
      // shell runs the line.
      typed += '\r';
      if ((*writer)->write(typed)) (void)(*writer)->flush();
    }
  }
  // Without its reader nobody would see the shell end; dropping it kills it.
  auto reading = start_session_reader(reader_context_of(session, terminal, app));
  if (!reading) return fail("Failed to spawn run command: " + reading.error());
  return session;
}

// Hands over the caller's reference to the session, and passes on a failed insertion as the
// result.
Result<void> insert_run_session(PtyManager& manager, std::shared_ptr<PtySession> session) {
  return insert_spawned_session(manager, std::move(session));
}

}  // namespace korvane::pty
