// Writing the terminal event payloads.
#include "records/terminal_events/terminal_events.h"

#include "base/base64.h"

namespace korvane::records {

// Turns terminal session records into compact JSON through the codec, whose field tables in the
// header fix the key names and their order.
std::string_view session_end_status_text(SessionEndStatus status) {
  // The enumerator's value is the index, so names must keep the enum's order: timed_out is 2 and
  // gives "timedOut".
  return codec::EnumSpec<SessionEndStatus>::names[static_cast<std::size_t>(status)];
}

std::string pty_output_event_json(std::string_view session_id, std::string_view bytes) {
  return codec::to_compact(PtyOutputEvent{std::string(session_id), base64_encode(bytes)});
}

std::string serialize_pty_exit_event(const PtyExitEvent& event) { return codec::to_compact(event); }

std::string serialize_pty_retrying_event(const PtyRetryingEvent& event) { return codec::to_compact(event); }

std::string serialize_pty_session_list(const std::vector<PtySessionInfo>& sessions) {
  return codec::to_compact(sessions);
}

}  // namespace korvane::records
