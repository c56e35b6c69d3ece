// The sync orchestrator's loop: one thread per open project that pulls on a
// schedule, batches project-folder changes into commits, pushes them, and
// answers the requests of the rest of the program, one request or timer expiry
// at a time, in the order sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "sync/artifact_queue.h"
#include "sync/orchestrator_handle.h"
#include "sync/sync_git.h"

namespace korvane::sync {

struct SyncOrchestratorConfig {
  std::chrono::milliseconds poll_interval{90000};  // at least 1 ms is used
  std::chrono::milliseconds artifact_commit_max_delay{300000};
  std::shared_ptr<std::atomic<bool>> auto_push_enabled = std::make_shared<std::atomic<bool>>(false);
  bool offline_override = false;
  SyncTiming timing;
  RetrySleep commit_retry_sleep;  // none: sleep for real
};

// Starts the loop on a thread of its own and returns its handle at once; the
// loop runs its start-up (readiness checks, maybe a pull) before it looks at
// the channel. `calls_in_flight` is the application's count of write tool
// calls under way; the handle's owner keeps it alive for the loop's life.
std::shared_ptr<SyncOrchestratorHandle> spawn_sync_orchestrator(
    const std::filesystem::path& root, const std::optional<std::string>& base_branch, SyncOrchestratorConfig config,
    platform::AppHandlePtr app, std::shared_ptr<const std::atomic<std::uint32_t>> calls_in_flight);

}  // namespace korvane::sync
