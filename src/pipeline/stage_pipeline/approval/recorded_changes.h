// What a stage-pipeline operation recorded on a task's state in memory while it
// ran git without the state lock, carried onto state.json as it is at write time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

class RecordedChanges {
 public:
  // Remembers where `state` stands now; later appends and time changes are "recorded".
  explicit RecordedChanges(const records::StateJson& state);

  // Under the task's state lock: the events appended since, the moved
  // `worktreeLastSyncedAt` and `updatedAt`, then `extra`; `state` ends as written
  // and becomes the new starting point.
  Result<void> write(const std::filesystem::path& task_folder, records::StateJson& state,
                     const std::function<Result<void>(records::StateJson&)>& extra = {});

  bool any(const records::StateJson& state) const;

 private:
  void restart(const records::StateJson& state);

  std::size_t first_new_event_ = 0;
  std::optional<std::string> synced_at_;
  std::string updated_at_;
};

}  // namespace korvane::stage_pipeline
