// The sync orchestrator's handle as the rest of the program sees it: the
// request type, the unbounded channel that carries requests to the loop, and
// the handle kept in the application state while a loop runs. Without an
// installed handle every request is dropped, as it is when no orchestrator runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "git/sync/status_cell.h"

namespace korvane::sync {

// What a change belongs to; labels a queued change and its commit.
struct BacklogScope {
  bool operator==(const BacklogScope&) const = default;
};
struct TaskScope {
  std::string task_id;
  bool operator==(const TaskScope&) const = default;
};
struct ScaffoldScope {
  bool operator==(const ScaffoldScope&) const = default;
};
struct MixedScope {
  bool operator==(const MixedScope&) const = default;
};
using CommitScope = std::variant<BacklogScope, TaskScope, ScaffoldScope, MixedScope>;

// "backlog", "task <id>", "scaffold", "mixed".
std::string sync_commit_scope_label(const CommitScope& scope);

struct PullRequest {
  std::string reason;
  bool operator==(const PullRequest&) const = default;
};
struct PushRequest {
  std::string reason;
  bool operator==(const PushRequest&) const = default;
};
struct CommitArtifacts {
  CommitScope scope;
  std::string label;
  std::vector<std::string> paths;  // relative to the repository root
  bool operator==(const CommitArtifacts&) const = default;
};
struct ProbeReadiness {
  bool operator==(const ProbeReadiness&) const = default;
};
struct SetOffline {
  bool enabled = false;
  bool operator==(const SetOffline&) const = default;
};
struct Shutdown {
  bool operator==(const Shutdown&) const = default;
};
// Answered once every request sent before it has been handled: a caller that
// must act on what its requests did waits on that instead of on the clock.
struct Drained {
  std::shared_ptr<std::promise<void>> done;
  bool operator==(const Drained&) const = default;
};
// The project's stray .korvane/ changes, listed and queued as commits on the loop's thread.
struct SweepOpenChanges {
  bool operator==(const SweepOpenChanges&) const = default;
};
// The local base branch's ref file changed (see BaseRefWatch).
struct BaseRefMoved {
  bool operator==(const BaseRefMoved&) const = default;
};
using SyncRequest = std::variant<PullRequest, PushRequest, CommitArtifacts, ProbeReadiness, SetOffline, Shutdown,
                                 Drained, BaseRefMoved, SweepOpenChanges>;

// Unbounded, many senders, one receiver; sending never blocks. Closed either
// by the receiver (the loop ended) or by the last sender going away; queued
// requests are still received after the senders are gone.
class SyncRequestChannel {
 public:
  using Clock = std::chrono::steady_clock;

  // "channel closed" once it is closed.
  Result<void> send(SyncRequest request);
  // The oldest queued request, none when the queue is empty.
  std::optional<SyncRequest> try_receive();
  // The commit requests at the head of the queue, oldest first and at most `most`; the first
  // request of another kind, and all behind it, stay queued.
  std::vector<CommitArtifacts> take_leading_commits(std::size_t most);

  struct Received {
    std::optional<SyncRequest> request;  // none: the deadline passed, or closed
    bool closed = false;                 // closed and nothing left to take
  };
  // Waits until a request is queued, the channel closes or `deadline` passes;
  // a queued request is always taken first.
  Received receive_until(Clock::time_point deadline);

  void close();
  bool is_closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SyncRequest> queue_;
  bool closed_ = false;
};

// Kept in AppState::sync_orchestrator while an orchestrator runs: the loop's
// request channel, its status cell, the auto-push flag the configuration
// commands store into, and the loop's end. Dropping the last copy of a handle
// closes the channel: the loop ends at its next wait without a final flush.
class SyncOrchestratorHandle {
 public:
  struct Parts {
    std::shared_ptr<SyncRequestChannel> channel;
    SyncStatusCellPtr status;
    std::shared_ptr<std::atomic<bool>> auto_push;
    std::shared_future<void> ended;  // ready once the loop has ended
  };
  explicit SyncOrchestratorHandle(Parts parts);
  // A handle over a bare channel (tests of the senders).
  explicit SyncOrchestratorHandle(std::shared_ptr<SyncRequestChannel> channel);
  ~SyncOrchestratorHandle();
  SyncOrchestratorHandle(const SyncOrchestratorHandle&) = delete;
  SyncOrchestratorHandle& operator=(const SyncOrchestratorHandle&) = delete;

  SyncRequestChannel& sender() const { return *parts_.channel; }
  const SyncStatusCellPtr& status() const { return parts_.status; }
  std::atomic<bool>* auto_push() const { return parts_.auto_push.get(); }
  // True once the loop has ended, waiting up to `wait` for it.
  bool wait_ended(std::chrono::milliseconds wait) const;
  // Ready once the loop has ended; outlives the handle.
  const std::shared_future<void>& ended() const { return parts_.ended; }

 private:
  Parts parts_;
};

}  // namespace korvane::sync
