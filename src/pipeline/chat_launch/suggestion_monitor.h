// The suggester's monitor: a detached thread that waits for the agent's
// terminal session to be over, takes in the proposals file and sends the
// "completed" or "failed" event. It holds the process's one suggester run
// until just before that event.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::chat_launch {

// The one suggester run of the process, held from the start of a run until its
// monitor is done; let go when released or destroyed.
class SuggesterRun {
 public:
  // None while another run holds it.
  static std::optional<SuggesterRun> claim();

  SuggesterRun(SuggesterRun&& other) noexcept;
  SuggesterRun& operator=(SuggesterRun&&) = delete;
  SuggesterRun(const SuggesterRun&) = delete;
  ~SuggesterRun();
  void release();

 private:
  SuggesterRun() = default;
  bool held_ = true;
};

// Starts the detached monitor of the session. The run is over when the session
// has left the terminal manager or is no longer live; one still going after
// the time limit is stopped. While the manager's lock cannot be had, the
// monitor keeps polling until the limit. An application that has ended ends it.
Result<void> start_suggestion_monitor(const platform::AppHandlePtr& app, std::string session_id,
                                      std::filesystem::path korvane_dir, SuggesterRun run);

}  // namespace korvane::chat_launch
