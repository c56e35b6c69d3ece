// File-system change notices from inotify, delivered through a channel that a
// consumer thread waits on. Recursive watches hold one inotify watch per
// folder; folders the caller's filter refuses are neither watched nor entered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

enum class ChangeKind { any, access, create, modify, remove, other };

struct ChangeNotice {
  ChangeKind kind = ChangeKind::any;
  std::vector<std::filesystem::path> paths;  // absolute
  // The kernel dropped notices (queue overflow): anything below `paths` may
  // have changed, and the watches were renewed.
  bool rescan = false;
};

// One sender, any number of waiting receivers; closing wakes them all.
class ChangeChannel {
 public:
  enum class Wait { notice, timeout, closed };

  void send(ChangeNotice notice);
  void close();
  // The next notice, waiting at most `timeout`. Once closed, gives `closed`
  // and drops what was still queued.
  Wait wait_for(ChangeNotice& out, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChangeNotice> queue_;
  bool closed_ = false;
};

// A watched folder: the caller's filter says which folders to leave out.
struct WatchOptions {
  bool recursive = true;
  // True for a folder that is not to be watched (nor anything below it).
  std::function<bool(const std::filesystem::path& folder)> skip_folder;
};

// How many changes a watch has seen to a folder, and which watch counted them: two
// equal stamps of one watch mean nothing there changed between them.
struct SettledChanges {
  std::uint64_t watch = 0;
  std::uint64_t changes = 0;
  bool operator==(const SettledChanges&) const = default;
};

class InotifyWatcher {
 public:
  // Fails with the system's reason when no inotify instance can be made.
  static Result<std::unique_ptr<InotifyWatcher>> create();
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // Watches `root` (an existing folder); fails with the system's reason when
  // the root itself cannot be watched. Folders below it that cannot be
  // watched (the watch limit reached, removed meanwhile) are left out.
  Result<void> watch(const std::filesystem::path& root, WatchOptions options);

  std::shared_ptr<ChangeChannel> channel() const { return channel_; }

  // Ends the watching and closes the channel; idempotent.
  void stop();

  // The changes seen so far to `folder` (a watched folder), to the folders above it and to
  // what lies at most `depth` levels below it, counted from the first call for that folder.
  // Given only when the watch has heard of every change made before the call: none while
  // the kernel holds events not yet read or this thread is still counting some, once the
  // watch has stopped, and for a folder with something below it the watch could not cover.
  std::optional<SettledChanges> settled_changes(const std::filesystem::path& folder, int depth);

  // Folders currently watched, for tests.
  std::vector<std::filesystem::path> watched_folders() const;

 private:
  InotifyWatcher(int inotify_fd, int wake_fd);
  void run();
  void handle_events(const char* buffer, long length);
  void add_tree(const std::filesystem::path& folder, std::vector<std::filesystem::path>* found);
  bool add_one(const std::filesystem::path& folder);
  void forget_below(const std::filesystem::path& folder);
  void count_change(const std::filesystem::path& path);
  void count_unwatched(const std::filesystem::path& folder);

  // A folder whose changes settled_changes counts.
  struct Counted {
    std::filesystem::path folder;
    int depth = 0;
    std::uint64_t changes = 0;
    bool blind = false;  // something within reach could not be watched
  };

  const int inotify_fd_;
  const int wake_fd_;
  std::shared_ptr<ChangeChannel> channel_ = std::make_shared<ChangeChannel>();
  mutable std::mutex mutex_;  // the watch table and options
  std::filesystem::path root_;
  WatchOptions options_;
  std::map<int, std::filesystem::path> watches_;  // by watch descriptor
  std::vector<Counted> counted_;
  // Folders left out by the filter or that could not be watched for another reason than having gone.
  std::vector<std::filesystem::path> unwatched_;
  const std::uint64_t id_;
  // Odd while the reader holds events it has read but not yet counted.
  std::atomic<std::uint64_t> reading_{0};
  std::atomic<bool> reader_running_{false};
  std::thread reader_;
  bool stopped_ = false;
};

}  // namespace korvane::platform
