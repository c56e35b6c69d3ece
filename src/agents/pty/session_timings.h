// The waits of terminal sessions, carried by the services value (its
// session_timings) and, from its spawn on, by each session's launch record.
#pragma once

#include "store/app_services/timings.h"

namespace korvane::pty {

using SessionTimings = app_services::SessionTimings;

}  // namespace korvane::pty
