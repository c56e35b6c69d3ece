// The presence heartbeat of the open project, as far as the application
// state reaches into it: its list of tasks this builder is active on.
#pragma once

#include <string_view>

namespace korvane::presence {

class PresenceService {
 public:
  virtual ~PresenceService() = default;
  // Removes every active-task entry of `task_id`, under the service's own
  // lock; does nothing when that lock is poisoned.
  virtual void drop_task_registry_entries(std::string_view task_id) = 0;
};

}  // namespace korvane::presence
