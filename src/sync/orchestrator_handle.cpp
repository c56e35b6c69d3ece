// The request channel of the sync orchestrator.
#include "sync/orchestrator_handle.h"

namespace korvane::sync {

std::string sync_commit_scope_label(const CommitScope& scope) {
  struct Label {
    std::string operator()(const BacklogScope&) const { return "backlog"; }
    std::string operator()(const TaskScope& task) const { return "task " + task.task_id; }
    std::string operator()(const ScaffoldScope&) const { return "scaffold"; }
    std::string operator()(const MixedScope&) const { return "mixed"; }
  };
  // std::visit needs an overload for each alternative, so a scope added to CommitScope does not
  // compile until it has a label here.
  return std::visit(Label{}, scope);
}

Result<void> SyncRequestChannel::send(SyncRequest request) {
  std::lock_guard held(mutex_);
  // Tested under the lock that close() takes, so no request can enter the queue after closing.
  if (closed_) return fail("channel closed");
  queue_.push_back(std::move(request));
  return {};
}

std::optional<SyncRequest> SyncRequestChannel::try_receive() {
  std::lock_guard held(mutex_);
  // `closed_` is not consulted: requests queued before the close are still handed out, and none
  // does not tell an empty channel from a closed one.
  if (queue_.empty()) return std::nullopt;
  SyncRequest next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

void SyncRequestChannel::close() {
  std::lock_guard held(mutex_);
  closed_ = true;
}

std::size_t SyncRequestChannel::queued() const {
  std::lock_guard held(mutex_);
  return queue_.size();
}

// `channel` must not be null, because sender() dereferences it unchecked.
SyncOrchestratorHandle::SyncOrchestratorHandle(std::shared_ptr<SyncRequestChannel> channel)
    : channel_(std::move(channel)) {}

}  // namespace korvane::sync
