// The artifact-commit queue: changes of the project folder wait here and one
// flush turns everything queued into at most one commit of exactly those paths.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "git/sync/orchestrator_handle.h"
#include "git/sync/sync_cycle.h"

namespace korvane::sync {

struct ArtifactCommitQueue {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> summaries;  // distinct, trimmed, not empty; in order of first arrival
  std::optional<Clock::time_point> first_enqueued_at;
  std::optional<Clock::time_point> last_enqueued_at;
  std::set<std::string> paths;  // relative to the repository root
  std::set<std::string> scope_labels;

  bool empty() const { return summaries.empty() && paths.empty(); }
};

// `now` on the clock the queue's owner measures its waits with.
void enqueue_artifact_changes(ArtifactCommitQueue& queue, const CommitScope& scope, std::string_view summary,
                              const std::vector<std::string>& paths,
                              ArtifactCommitQueue::Clock::time_point now = ArtifactCommitQueue::Clock::now());

// queuedArtifactCommits = the number of queued paths; no event.
void update_queued_artifact_count(SyncStatusCell& cell, const ArtifactCommitQueue& queue);

// The waits between the attempts of a commit that met another git's index.lock
// (50, 100, 150 ms by default); tests make them short.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;

// Commits the queue; true when a commit was made. While an agent's write tool
// call runs (`calls_in_flight`, read by the caller just before, not zero)
// nothing happens and the wait starts again at `now`. Every outcome is recorded
// in the sync log and the status.
bool flush_artifact_commits(ArtifactCommitQueue& queue, const SyncCycle& cycle, std::uint32_t calls_in_flight,
                            const RetrySleep& sleep = {},
                            ArtifactCommitQueue::Clock::time_point now = ArtifactCommitQueue::Clock::now());

// "chore(korvane): <label> <body>", or without " <body>" when the body is empty.
std::string artifact_commit_message(std::string_view label, std::string_view body);

}  // namespace korvane::sync
