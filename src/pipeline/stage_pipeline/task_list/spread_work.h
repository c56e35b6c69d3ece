// Running one piece of work per index over a few threads, for a listing whose
// items are independent reads (task folders).
#pragma once

#include <cstddef>
#include <functional>

namespace korvane::stage_pipeline {

// Calls `work(i)` once for each i below `count`, on the calling thread and up
// to `max_threads - 1` more, each taking at least `min_per_thread` items so a
// short list does not pay for starting threads. Returns when every call has;
// the first exception a call throws is thrown again here, after the others end.
void spread_work(std::size_t count, std::size_t max_threads, std::size_t min_per_thread,
                 const std::function<void(std::size_t)>& work);

}  // namespace korvane::stage_pipeline
