// The backlog groomer's work queue, one per process.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

namespace korvane::backlog {

struct GroomingQueue {
  std::deque<std::string> queued_ids;  // front = next item to groom; each id once
  std::uint64_t running_count = 0;     // groomer runs launched and not yet released
  // Taken from the queue and still being launched: not yet a live session that a
  // resumption could see, so it must not be queued and launched a second time.
  std::set<std::string, std::less<>> launching_ids;
};

}  // namespace korvane::backlog
