// The task list: one summary per task folder of the task store, with the
// statuses and waiting times derived from each task's events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// Every readable task under `tasks_dir`, in listing order; folders without a
// readable task.md or state.json are left out, and so, with a warning, is a
// task reached through a symbolic link (see linked_task_path). A folder whose
// files are there but cannot be read or parsed is warned of once, naming it and
// the reason, and again only after its files change; a folder missing one of
// them (one still being made) is left out without a word. Never fails: a missing folder
// gives an empty list. Each task's two files are read once.
// What earlier listings kept is the state's.
Result<std::vector<records::TaskSummary>> list_tasks(state::AppState& state, const std::filesystem::path& tasks_dir);

// list_tasks with the installation's device id given (none: unknown). Folders
// whose task.md and state.json are unchanged since an earlier listing (same
// identity, size and change times, restated on every call) are not read again,
// nor is the task store folder itself while its own stamp is unchanged. Read at the
// file clock of the state's services.
std::vector<records::TaskSummary> list_tasks_as(state::AppState& state, const std::filesystem::path& tasks_dir,
                                                std::optional<std::string_view> local_device_id);
// The same read as at `read_at_ns` on the file system's clock (platform::file_clock_now_ns):
// a file changed within the stamps' trust window before it is read again next time.
std::vector<records::TaskSummary> list_tasks_as(state::AppState& state, const std::filesystem::path& tasks_dir,
                                                std::optional<std::string_view> local_device_id,
                                                std::int64_t read_at_ns);

// One task folder's summary read from its files now, as a listing makes it, but
// with no device (ownership "unowned") and no follow-up links; the cache is not used.
Result<records::TaskSummary> summarise_task_folder(const std::filesystem::path& folder);

// How many task summaries the listing keeps (for tests and benchmarks).
std::size_t cached_task_summaries(state::AppState& state);

// Empties that cache and the kept store entries, so the next listing reads the
// store folder and every task (a cold listing).
void forget_cached_task_summaries(state::AppState& state);

}  // namespace korvane::stage_pipeline
