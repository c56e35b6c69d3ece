// The sync orchestrator's loop: one thread per open project that pulls on a
// schedule, batches project-folder changes into commits, pushes them, and
// answers the requests of the rest of the program, one request or timer expiry
// at a time, in the order sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "git/sync/artifact_queue.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/sync_git.h"

namespace korvane::sync {

struct SyncOrchestratorConfig {
  std::chrono::milliseconds poll_interval{90000};  // at least 1 ms is used
  std::chrono::milliseconds artifact_commit_max_delay{300000};
  std::shared_ptr<std::atomic<bool>> auto_push_enabled = std::make_shared<std::atomic<bool>>(false);
  bool offline_override = false;
  SyncTiming timing;
  RetrySleep commit_retry_sleep;  // none: sleep for real
  // What the poll and the commit wait count on: the services' steady clock. A
  // test that moves its own clock on wakes the loop with a request; the loop
  // looks at its timers after every request.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// The application's count of write tool calls under way, read once per flush.
using CallsInFlight = std::function<std::uint32_t()>;

// Starts the loop on a thread of its own and returns its handle at once; the
// loop runs its start-up (readiness checks, maybe a pull) before it looks at
// the channel. The loop keeps the application alive only while it works: it
// holds the handle weakly while it waits, so an application that goes away
// takes the last handle with it, and the loop ends.
std::shared_ptr<SyncOrchestratorHandle> spawn_sync_orchestrator(const std::filesystem::path& root,
                                                                const std::optional<std::string>& base_branch,
                                                                SyncOrchestratorConfig config,
                                                                const platform::AppHandlePtr& app,
                                                                CallsInFlight calls_in_flight);

}  // namespace korvane::sync
