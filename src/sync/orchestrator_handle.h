// The sync orchestrator's handle as the rest of the program sees it: the
// request type and the unbounded channel that carries requests to the loop.
// The loop itself is not in this build; without an installed handle every
// request is dropped, as it is when no orchestrator runs.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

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
using SyncRequest =
    std::variant<PullRequest, PushRequest, CommitArtifacts, ProbeReadiness, SetOffline, Shutdown>;

// Unbounded, many senders, one receiver; sending never blocks.
class SyncRequestChannel {
 public:
  // "channel closed" once the receiver has closed it.
  Result<void> send(SyncRequest request);
  // The oldest queued request, none when the queue is empty.
  std::optional<SyncRequest> try_receive();
  void close();
  std::size_t queued() const;

 private:
  mutable std::mutex mutex_;
  std::deque<SyncRequest> queue_;
  bool closed_ = false;
};

// Kept in AppState::sync_orchestrator while an orchestrator runs.
class SyncOrchestratorHandle {
 public:
  explicit SyncOrchestratorHandle(std::shared_ptr<SyncRequestChannel> channel);
  SyncRequestChannel& sender() const { return *channel_; }

 private:
  std::shared_ptr<SyncRequestChannel> channel_;
};

}  // namespace korvane::sync
