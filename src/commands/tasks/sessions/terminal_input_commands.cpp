// Typing into, resizing and interjecting into a terminal session.
#include "commands/tasks/sessions/terminal_input_commands.h"

#include <memory>
#include <string>

#include "base/utf8.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_input.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

// The manager's lock ends with this function. The shared_ptr keeps the session alive for the
// caller after that, even if the manager drops it meanwhile.
Result<std::shared_ptr<pty::PtySession>> session_of(state::AppState& state, std::string_view session_id) {
  auto manager = state.pty_manager.lock();
  // Tested before the manager is used; the guard itself is moved into the error.
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return manager->get_session(session_id);
}

// The session's writer, locked; `lock_error` names the lock when it is poisoned.
Result<pty::SessionWriter::Guard> writer_of(const pty::PtySession& session, std::string_view lock_error) {
  const auto& writer = session.writer();
  if (!writer) return fail("Session has no input: " + session.session_id());
  auto held = KORVANE_TRY(writer->lock_or_fail(lock_error));
  // The first test finds a session without a writer lock; this one finds a lock with no writer in
  // it, which can only be seen once the lock is held.
  if (!*held) return fail("Session has no input: " + session.session_id());
  // Returning the guard keeps the lock until the caller is done with the writer.
  return held;
}

}  // namespace

Result<void> pty_write(state::AppState& state, std::string_view session_id, std::string_view data) {
  auto session = KORVANE_TRY(session_of(state, session_id));
  auto writer = KORVANE_TRY(writer_of(*session, pty::kPtyWriterLock));
  // Write and flush share one guard, so no other input gets in between them.
  if (auto written = (*writer)->write(data); !written) return fail("Failed to write to PTY: " + written.error());
  if (auto flushed = (*writer)->flush(); !flushed) return fail("Failed to flush PTY: " + flushed.error());
  return {};
}

Result<void> pty_resize(state::AppState& state, std::string_view session_id, std::uint16_t cols, std::uint16_t rows) {
  auto session = KORVANE_TRY(session_of(state, session_id));
  auto master = KORVANE_TRY(writer_of(*session, "Failed to lock PTY master: "));
  // The order turns round here: 80 columns by 24 rows arrives as (80, 24) and is passed as
  // resize(24, 80).
  if (auto resized = (*master)->resize(rows, cols); !resized) return fail("Failed to resize PTY: " + resized.error());
  return {};
}

Result<void> interject_stage(state::AppState& state, std::string_view session_id, std::string_view message) {
  // Trimming serves this test only; the message is pasted with its outer white space.
  if (trim_white_space(message).empty()) return fail("Message cannot be empty");
  auto session = KORVANE_TRY(session_of(state, session_id));
  return pty::paste_into_session(*session, message, pty::kPasteSubmitPause, "Failed to write to PTY: ");
}

}  // namespace korvane::commands::tasks
