// The analytics client's mutable state, always read and changed under its one
// lock, never held across a request.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

#include "services/telemetry/posthog_event.h"

namespace korvane::telemetry {

// A queued event and the number it was queued under: a batch removes exactly
// the events it carried, also when the bound has dropped some of them meanwhile.
// The number lives only in memory. The event is kept as its compact text
// (serialize_posthog_event), one block of some hundred bytes: as a value tree it
// was some sixty small blocks and 2 kB, 2 MB for a full queue of an offline run,
// sprinkled through the heap among the program's passing work.
struct QueuedEvent {
  std::uint64_t sequence = 0;
  std::string text;
};

struct TelemetryState {
  std::deque<QueuedEvent> queue;  // oldest first, at most kEventQueueBound
  std::uint64_t next_sequence = 0;
  std::string distinct_id;
  nlohmann::json feature_flags = nlohmann::json::object();
  bool restricted = false;
  bool flush_in_progress = false;
  // The queue is stored in telemetry-queue.json at session end: no flush after.
  bool closed = false;
};

}  // namespace korvane::telemetry
