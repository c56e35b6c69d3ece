// Bracketed pastes into a session's terminal, and finding the task's session to type into.
#include "agents/pty/session_input.h"

#include <algorithm>
#include <thread>

#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::pty {

Result<void> SessionInput::resize(std::uint16_t, std::uint16_t) { return fail("this terminal has no size"); }

std::string strip_escape_bytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c != '\x1b'; });
  return kept;
}

Result<void> paste_into_pty(SessionInput& writer, std::string_view text,
                            std::optional<std::chrono::milliseconds> pause) {
  KORVANE_TRY(writer.write(kBracketedPasteStart));
  KORVANE_TRY(writer.write(strip_escape_bytes(text)));
  KORVANE_TRY(writer.write(kBracketedPasteEnd));
  KORVANE_TRY(writer.flush());
  if (pause) std::this_thread::sleep_for(*pause);
  KORVANE_TRY(writer.write("\r"));
  return writer.flush();
}

Result<void> paste_into_session(PtySession& session, std::string_view text,
                                std::optional<std::chrono::milliseconds> pause, std::string_view write_error_prefix) {
  const auto& writer = session.writer();
  if (!writer) return fail("Session has no input: " + session.session_id());
  auto held = KORVANE_TRY(writer->lock_or_fail(kPtyWriterLock));
  if (!*held) return fail("Session has no input: " + session.session_id());
  auto pasted = paste_into_pty(**held, text, pause);
  if (!pasted) return fail(std::string(write_error_prefix) + pasted.error());
  return {};
}

Result<bool> type_into_task_session(state::AppState& state, std::string_view task_id, std::string_view text,
                                    std::optional<std::string_view> only_stage, std::string_view write_error_prefix) {
  std::shared_ptr<PtySession> session;
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
    auto candidates = live_task_sessions(*manager, task_id, [only_stage](const PtySession& candidate) {
      return only_stage ? candidate.stage() == *only_stage : candidate.stage() != kRunStage;
    });
    if (candidates.empty()) return false;
    session = std::move(candidates.front());
  }
  KORVANE_TRY(paste_into_session(*session, text, kPasteSubmitPause, write_error_prefix));
  return true;
}

}  // namespace korvane::pty
