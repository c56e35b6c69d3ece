// The rate of the kept output's writes.
#include "agents/pty/run_history_keeper.h"

#include <utility>

#include "agents/pty/pty_log.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_file.h"
#include "base/logging/log.h"

namespace korvane::pty {

// Decides when a session's in-memory history goes to its file. Output calls are held to the
// interval and the end of the session is not; both write the whole history under one mutex, so
// writes never overlap.
RunHistoryKeeper::RunHistoryKeeper(std::filesystem::path project_root, std::string session_id,
                                   std::shared_ptr<const RunHistory> history,
                                   std::chrono::steady_clock::duration interval, Clock now)
    : project_root_(std::move(project_root)),
      session_id_(std::move(session_id)),
      history_(std::move(history)),
      interval_(interval),
      now_(std::move(now)) {}

void RunHistoryKeeper::output_appended() {
  std::lock_guard held(mutex_);
  // With 3 seconds, a write at 0 skips a call at 2 and lets one at 3 through.
  if (written_ && now_() - last_write_ < interval_) return;
  write(false);
}

void RunHistoryKeeper::session_ended() {
  std::lock_guard held(mutex_);
  write(true);
}

void RunHistoryKeeper::write(bool last) {
  // Leaves 63 files, so this session's makes 64.
  if (!written_) prune_kept_histories(project_root_, kKeptHistoryFiles - 1);
  written_ = true;
  // Set before the outcome is known, so a failing write also waits out the interval.
  last_write_ = now_();
  auto kept =
      write_kept_history(project_root_, session_id_, history_->contents(), last ? DiskFlush::wait : DiskFlush::skip);
  if (!kept)
    logging::log_warn(kPtyTarget, "Failed to keep terminal output",
                      {{"session_id", session_id_}, {"error", kept.error()}});
}

}  // namespace korvane::pty
