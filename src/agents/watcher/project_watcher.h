// The watchers of an open project as the application state holds them, and
// the two operations that start them with their batching threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/result.h"
#include "platform/shell.h"
#include "git/gitignore/gitignore_matcher.h"
#include "platform/watcher_inotify.h"
#include "store/state/file_watcher.h"
#include "agents/watcher/watch_services.h"

namespace korvane::watcher {

// Notices are emitted once this long passes without a new one.
inline constexpr std::chrono::milliseconds kQuietPeriod{100};
// Reading files are ingested at the latest this long after the first of a
// batch arrived, so many busy agents cannot starve the gauge.
inline constexpr std::chrono::milliseconds kLongestWait{500};

// An inotify watch behind the state's watcher face; stopping or destroying it
// closes the channel, and the thread behind it ends at its next wait.
class InotifyFileWatcher : public FileWatcher {
 public:
  explicit InotifyFileWatcher(std::unique_ptr<platform::InotifyWatcher> watch) : watch_(std::move(watch)) {}
  void stop() override { watch_->stop(); }
  platform::InotifyWatcher& watch() { return *watch_; }
  const platform::InotifyWatcher& watch() const { return *watch_; }

 private:
  std::unique_ptr<platform::InotifyWatcher> watch_;
};

// Watches the repository root recursively (leaving out `.git` and the folders
// the root .gitignore ignores, never anything of `.korvane`) and starts the
// thread that emits `fs:korvane-changed`, `fs:repo-changed` and
// `fs:peer-presence-changed`. Errors: "Failed to create filesystem watcher: …",
// "Failed to watch path: …", "Failed to start filesystem watcher thread: …".
Result<std::unique_ptr<InotifyFileWatcher>> start_fs_watcher(const platform::AppHandlePtr& app,
                                                             const std::filesystem::path& root,
                                                             const WatchServices& services);

// Scans the context drop folder (on the caller's thread), watches it (not
// recursively) and starts the thread that ingests each changed reading file.
// Errors: "Failed to create context watcher: …", "Failed to watch context
// directory: …"; the scan has run either way.
Result<std::unique_ptr<InotifyFileWatcher>> start_context_watcher(const platform::AppHandlePtr& app,
                                                                  const std::filesystem::path& folder,
                                                                  const WatchServices& services);

// The services' ingest hook, or the context gauge's own ingest when it is unset.
context_gauge::IngestOutcome context_ingest(const WatchServices& services, const platform::AppHandlePtr& app,
                                            const std::filesystem::path& file);

// The thread bodies, for callers that bring their own channel.
void run_project_thread(std::shared_ptr<platform::ChangeChannel> channel, platform::AppHandlePtr app,
                        std::filesystem::path root, std::shared_ptr<const gitignore::GitignoreMatcher> matcher,
                        WatchServices services);
void run_context_thread(std::shared_ptr<platform::ChangeChannel> channel, platform::AppHandlePtr app,
                        WatchServices services);

}  // namespace korvane::watcher
