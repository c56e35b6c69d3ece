// The presence heartbeat of the open project, as far as the application
// state reaches into it: its list of tasks this builder is active on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::records {
enum class ActivityStatus;
}

namespace korvane::presence {

class PresenceService {
 public:
  virtual ~PresenceService() = default;
  // Removes every active-task entry of `task_id`, under the service's own
  // lock; does nothing when that lock is poisoned.
  virtual void drop_task_registry_entries(std::string_view task_id) = 0;
  // Under the service's own lock: the task's entry gets this stage and status,
  // or a new entry is added. A service that keeps no list ignores it.
  virtual void set_active_task(std::string_view task_id, std::optional<std::string> stage,
                               records::ActivityStatus status) {
    (void)task_id, (void)stage, (void)status;
  }
};

}  // namespace korvane::presence
