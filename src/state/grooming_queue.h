// The backlog groomer's work queue, one per process.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace korvane::backlog {

struct GroomingQueue {
  std::deque<std::string> queued_ids;  // front = next item to groom; each id once
  std::uint64_t running_count = 0;     // groomer runs launched and not yet released
};

}  // namespace korvane::backlog
