// Watches the local base branch's ref, so that a commit made outside korvane (in
// the builder's own terminal) is counted against origin at once rather than at
// the next scheduled poll, minutes later.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/watcher_inotify.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::sync {

// Sends `BaseRefMoved` to the loop's channel whenever the file of
// `refs/heads/<base>` in the repository's common git folder is written or
// replaced (a commit, a reset, a rebase's end), or the kernel lost notices. The
// loop compares the branch's tip with the one it knows, so a notice of
// korvane's own commit costs one `rev-parse`.
class BaseRefWatch {
 public:
  // None when the branch refs cannot be watched (no inotify left, no such
  // folder): such commits are then seen at the next poll, as before.
  static std::unique_ptr<BaseRefWatch> start(const std::filesystem::path& root, const std::string& base,
                                             std::shared_ptr<SyncRequestChannel> requests);
  // Stops the watch and waits for the forwarding thread.
  ~BaseRefWatch();
  BaseRefWatch(const BaseRefWatch&) = delete;
  BaseRefWatch& operator=(const BaseRefWatch&) = delete;

 private:
  explicit BaseRefWatch(std::unique_ptr<platform::InotifyWatcher> watch) : watch_(std::move(watch)) {}

  std::unique_ptr<platform::InotifyWatcher> watch_;
  std::thread forwarder_;
};

}  // namespace korvane::sync
