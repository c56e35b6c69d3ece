// The request channel of the sync orchestrator and its handle.
#include "git/sync/orchestrator_handle.h"

namespace korvane::sync {

std::string sync_commit_scope_label(const CommitScope& scope) {
  struct Label {
    std::string operator()(const BacklogScope&) const { return "backlog"; }
    std::string operator()(const TaskScope& task) const { return "task " + task.task_id; }
    std::string operator()(const ScaffoldScope&) const { return "scaffold"; }
    std::string operator()(const MixedScope&) const { return "mixed"; }
  };
  // Each kind of scope needs its own overload in Label: a kind added to CommitScope without one
  // fails to compile here.
  return std::visit(Label{}, scope);
}

Result<void> SyncRequestChannel::send(SyncRequest request) {
  {
    std::lock_guard held(mutex_);
    // Checked under the same lock as the push, so nothing joins the queue once close() has set the
    // flag.
    if (closed_) return fail("channel closed");
    queue_.push_back(std::move(request));
  }
  wake_.notify_one();
  return {};
}

std::optional<SyncRequest> SyncRequestChannel::try_receive() {
  std::lock_guard held(mutex_);
  if (queue_.empty()) return std::nullopt;
  SyncRequest next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

std::vector<CommitArtifacts> SyncRequestChannel::take_leading_commits(std::size_t most) {
  std::lock_guard held(mutex_);
  std::vector<CommitArtifacts> taken;
  while (taken.size() < most && !queue_.empty()) {
    // The pointer looks into the queue's front element, so the commit is moved out before
    // pop_front destroys it. With commit, commit, pull, commit queued and `most` at 1023, two are
    // taken and the pull stays at the head.
    auto* commit = std::get_if<CommitArtifacts>(&queue_.front());
    if (commit == nullptr) break;
    taken.push_back(std::move(*commit));
    queue_.pop_front();
  }
  return taken;
}

SyncRequestChannel::Received SyncRequestChannel::receive_until(Clock::time_point deadline) {
  std::unique_lock held(mutex_);
  // The condition is tested before sleeping and after each wake, so a request queued earlier is
  // not missed and a spurious wake does not end the wait.
  wake_.wait_until(held, deadline, [this] { return !queue_.empty() || closed_; });
  Received received;
  if (!queue_.empty()) {
    received.request = std::move(queue_.front());
    queue_.pop_front();
  } else {
    // Reported only with an empty queue, so a Shutdown sent just before close() still reaches the
    // loop.
    received.closed = closed_;
  }
  return received;
}

void SyncRequestChannel::close() {
  {
    std::lock_guard held(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

bool SyncRequestChannel::is_closed() const {
  std::lock_guard held(mutex_);
  return closed_;
}

SyncOrchestratorHandle::SyncOrchestratorHandle(Parts parts) : parts_(std::move(parts)) {}

SyncOrchestratorHandle::SyncOrchestratorHandle(std::shared_ptr<SyncRequestChannel> channel)
    : parts_{.channel = std::move(channel), .status = nullptr, .auto_push = nullptr, .ended = {}} {}

SyncOrchestratorHandle::~SyncOrchestratorHandle() {
  if (parts_.channel) parts_.channel->close();
}

bool SyncOrchestratorHandle::wait_ended(std::chrono::milliseconds wait) const {
  // A handle over a bare channel has no future, and waiting on an invalid one is undefined; it
  // counts as ended.
  if (!parts_.ended.valid()) return true;
  return parts_.ended.wait_for(wait) == std::future_status::ready;
}

}  // namespace korvane::sync
