// Typing into a terminal session: the input writer a session carries, the
// bracketed paste that hands a text to the program as one input, and typing
// words for a running agent into a task's session.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/state/guarded.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

class PtySession;

// The input side of a terminal; bytes written reach the program as if typed.
class SessionInput {
 public:
  virtual ~SessionInput() = default;
  virtual Result<void> write(std::string_view bytes) = 0;
  virtual Result<void> flush() = 0;
  // Sets the terminal's size (pixel size 0); terminals that have none refuse.
  virtual Result<void> resize(std::uint16_t rows, std::uint16_t columns);
};

// A session's input writer behind its own lock, shared by everyone who types.
using SessionWriter = Guarded<std::unique_ptr<SessionInput>>;

inline constexpr std::string_view kPtyWriterLock = "Failed to lock PTY writer: ";
inline constexpr std::string_view kBracketedPasteStart = "\x1b[200~";
inline constexpr std::string_view kBracketedPasteEnd = "\x1b[201~";
// The pause between a paste and its carriage return, so the program has taken
// the paste before the return submits it.
inline constexpr std::chrono::milliseconds kPasteSubmitPause{50};

// The text without any ESC byte, so it can never end the paste early.
std::string strip_escape_bytes(std::string_view text);

// ESC "[200~", the text without ESC bytes, ESC "[201~", flush, the pause when
// given, "\r", flush. Stops at the first write or flush error and returns it.
Result<void> paste_into_pty(SessionInput& writer, std::string_view text,
                            std::optional<std::chrono::milliseconds> pause);

// Locks the session's writer ("Failed to lock PTY writer: {e}") and pastes into it,
// holding the lock through the pause so nothing else lands between paste and return.
// A session without an input writer fails with "Session has no input: {id}".
// A write error is returned as `write_error_prefix` followed by the error.
Result<void> paste_into_session(PtySession& session, std::string_view text,
                                std::optional<std::chrono::milliseconds> pause,
                                std::string_view write_error_prefix = {});

// Types `text` as a bracketed paste, with the 50 ms pause and a carriage return,
// into the first live session of the task (in the manager's order) whose stage
// tag is not "run", or, with `only_stage`, whose tag is that stage. False when
// there is none (nothing typed). The manager's lock ("Failed to lock PTY
// manager: {e}") is released before the session's writer lock is taken.
Result<bool> type_into_task_session(state::AppState& state, std::string_view task_id, std::string_view text,
                                    std::optional<std::string_view> only_stage,
                                    std::string_view write_error_prefix = {});

}  // namespace korvane::pty
