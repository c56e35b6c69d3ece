// The reader and exit thread of one terminal session: it streams everything the
// program writes to the front end as "pty:output" (one event per read, raw bytes
// in base64, as soon as they come), notes the time of the latest output, keeps
// the run terminal's replayable history, and watches a resumed agent for the phantom-resume marker. The output ends at
// the end of the stream, or shortly after the program itself has ended even when a process it left behind still holds
// the terminal. Then the reader classifies and reports the end ("pty:exit", "agent.exit", the task's "agent_exited"
// record), takes the session out of the manager, kills what is left of its tree
// and, last of all, reaps the program: nobody else ever reaps it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/pty_posix.h"
#include "platform/shell.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_keeper.h"

namespace korvane::pty {

// An ended session as the recovery step sees it.
struct EndedSession {
  std::uint32_t exit_code = 0;
  bool was_killed = false;
  bool timed_out = false;
  bool phantom_seen = false;
  // The stop was the application's quit.
  bool ended_with_app = false;
};

struct SessionReaderContext {
  std::weak_ptr<platform::AppHandle> app;  // emits and the application state; none in some tests
  std::string session_id;
  std::string task_id;
  std::string stage;       // "run" for the run terminal
  std::string started_at;  // the session's spawn time text
  std::shared_ptr<platform::PosixPty> terminal;
  std::weak_ptr<PtySession> session;  // taken out of the manager at the end, if still there
  SharedFlag killed;
  SharedFlag timed_out;
  SharedFlag ended_with_app;  // none: no quit can stop it
  SharedSeconds last_output_at;
  // The run terminal's output history, the session's own; none for agents.
  std::shared_ptr<RunHistory> run_history;
  // A stage's, chat's or build's agent history put on disk as it grows; none for other sessions.
  std::shared_ptr<RunHistoryKeeper> kept_history;
  std::optional<std::string> claude_session_uuid;
  std::uint32_t retry_count = 0;
  bool scan_for_phantom_resume = false;
  // The session's waits (its drain after the program has ended).
  SessionTimings timings;
  // The retry and phantom-resume recovery; true when a new session has taken
  // the ended one's place (nothing more is reported then). None: no recovery.
  std::function<bool(const EndedSession&)> recover;
};

// The context of a spawned session, its own cells shared.
SessionReaderContext reader_context_of(const std::shared_ptr<PtySession>& session,
                                       std::shared_ptr<platform::PosixPty> terminal, const platform::AppHandlePtr& app);

// The thread body.
void run_session_reader(SessionReaderContext context);

// Starts run_session_reader on a detached thread of its own; the error names
// why the system refused the thread.
Result<void> start_session_reader(SessionReaderContext context);

}  // namespace korvane::pty
