// One process-wide lock: a window has one open project at a time.
#include "commands/project/project_open_lock.h"

namespace korvane::commands::project {

std::mutex& project_open_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace korvane::commands::project
