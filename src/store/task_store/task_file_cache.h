// Task summaries kept per task folder while the folder's task.md and
// state.json keep the stamps they were read with. Every lookup stats both
// files again, so an edit by another process or by git is never missed; a
// file changed too recently to trust its stamp (its change time within the
// clock's coarse granularity of the read) is not kept, as git does for its index.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_stamp.h"
#include "records/task_view/task_view.h"

namespace korvane::task_store {

struct TaskFileStamps {
  std::optional<platform::FileStamp> document;  // task.md
  std::optional<platform::FileStamp> state;     // state.json
  bool operator==(const TaskFileStamps&) const = default;
};

// The stamps of <tasks>/<name>/task.md and state.json, asked of the open task store folder.
TaskFileStamps stamp_task_files(const platform::FolderStamps& tasks, std::string_view name);

// One listing pass: the folders it finds or keeps are marked with its number,
// and finish() drops the folders no pass since has seen (deleted tasks).
// Folders are named by their path's text.
class TaskSummaryCache {
 public:
  std::uint64_t begin_listing();
  // The summary made from these very files for this device id, if one is kept;
  // shared, so that it is copied out without holding the lock.
  // Lookups share the lock: a warm listing is nothing but lookups, on several threads.
  std::shared_ptr<const records::TaskSummary> kept(std::string_view folder, std::string_view device_id,
                                                   const TaskFileStamps& stamps, std::uint64_t listing);
  // Keeps the summary unless a file is missing or changed within the trust window of `read_at_ns`.
  void keep(std::string_view folder, std::string_view device_id, const TaskFileStamps& stamps, std::int64_t read_at_ns,
            std::uint64_t listing, records::TaskSummary summary);
  void finish(std::uint64_t listing);
  void clear();
  std::size_t size() const;

 private:
  struct Entry {
    TaskFileStamps stamps;
    std::string device_id;
    // Raised by lookups under the shared lock.
    std::atomic<std::uint64_t> listing = 0;
    std::shared_ptr<const records::TaskSummary> summary;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  mutable std::shared_mutex mutex_;
  std::uint64_t listings_ = 0;
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
};

// How close to the read a change may be before its stamp is not trusted: the
// kernel's file times advance in coarse ticks, so two writes within one tick
// can leave the same stamp.
inline constexpr std::int64_t kStampTrustWindowNs = 2'000'000'000;

}  // namespace korvane::task_store
