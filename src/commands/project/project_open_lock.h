// The one lock that keeps opening, switching and initialising a project from
// overlapping, so the services of one project never run beside another's root.
#pragma once

#include <mutex>

namespace korvane::commands::project {

// The first lock of the lock order (store/state/state.h): taken before any other.
std::mutex& project_open_mutex();

}  // namespace korvane::commands::project
