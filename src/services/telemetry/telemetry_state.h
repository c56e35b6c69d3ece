// The analytics client's mutable state, always read and changed under its one
// lock, never held across a request.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "services/telemetry/posthog_event.h"
#include "services/telemetry/queued_texts.h"
#include "services/telemetry/user_files.h"

namespace korvane::telemetry {

struct TelemetryState {
  // Each queued event's compact text (serialize_posthog_event) and the number it was
  // queued under: a batch removes exactly the events it carried, also when the bound
  // has dropped some of them meanwhile. The number lives only in memory.
  QueuedTexts queue{kEventQueueBound};
  std::uint64_t next_sequence = 0;
  std::string distinct_id;
  nlohmann::json feature_flags = nlohmann::json::object();
  bool restricted = false;
  bool flush_in_progress = false;
  // The queue is stored in telemetry-queue.json at session end: no flush after.
  bool closed = false;
};

}  // namespace korvane::telemetry
