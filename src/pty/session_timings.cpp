// The process-wide session timings.
#include "pty/session_timings.h"

#include <mutex>

namespace korvane::pty {
namespace {

// Holds one set of timings for the whole process, copied in and out under a mutex so readers never
// see a half-written set.
std::mutex timings_mutex;
SessionTimings timings;

}  // namespace

SessionTimings session_timings() {
  std::lock_guard held(timings_mutex);
  return timings;
}

void set_session_timings(const SessionTimings& next) {
  std::lock_guard held(timings_mutex);
  timings = next;
}

}  // namespace korvane::pty
