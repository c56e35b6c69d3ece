// The bodies of pty_write, pty_resize and interject_stage: typing into a
// session, resizing its terminal with its pane, and pasting a message into a
// running agent. Each finds the session under the manager's lock and releases
// that lock before it takes the session's writer, so a terminal whose program
// does not read can hold up only its own session; the writer's lock keeps the
// order of everything typed into one session.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// The bytes of `data` exactly as received, then a flush. Errors: "Failed to lock
// PTY manager: {e}", "Session not found: {id}", "Failed to lock PTY writer: {e}",
// "Failed to write to PTY: {e}", "Failed to flush PTY: {e}".
Result<void> pty_write(state::AppState& state, std::string_view session_id, std::string_view data);

// `rows` by `cols`, pixel size 0: "Failed to lock PTY master: {e}",
// "Failed to resize PTY: {e}", and the lookup errors.
Result<void> pty_resize(state::AppState& state, std::string_view session_id, std::uint16_t cols, std::uint16_t rows);

// A message of only white space fails with "Message cannot be empty" before
// anything else. Otherwise one bracketed paste of the message (its ESC bytes
// removed, so it cannot end the paste early), 50 ms, and a carriage return;
// a failed write or flush gives "Failed to write to PTY: {e}".
Result<void> interject_stage(state::AppState& state, std::string_view session_id, std::string_view message);

}  // namespace korvane::commands::tasks
