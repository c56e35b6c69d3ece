// Stopping a task's terminal sessions, as the application state's callers ask
// for it. What a session does when stopped is the terminal code's, above the
// state, so that code implements this and hands it to the manager with the
// first session it puts in.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::pty {

class PtyManager;
class PtySession;

class TaskSessionStopping {
 public:
  virtual ~TaskSessionStopping() = default;

  // Under the manager's lock: stops every live session of the task; the first one's id.
  virtual std::optional<std::string> stop_live(PtyManager& manager, std::string_view task_id) const = 0;

  // Under the manager's lock: stops the task's live sessions except those of
  // `stage` and the run terminal; the ids of those stopped.
  virtual std::vector<std::string> stop_live_except(PtyManager& manager, std::string_view task_id,
                                                    std::string_view stage) const = 0;

  // Under the manager's lock: takes the task's live sessions out of the manager.
  virtual std::vector<std::shared_ptr<PtySession>> take_live(PtyManager& manager, std::string_view task_id) const = 0;

  // Outside the manager's lock, since it may wait up to `limit`: tears the session down.
  virtual void teardown(std::shared_ptr<PtySession> session, std::chrono::seconds limit) const = 0;
};

}  // namespace korvane::pty
