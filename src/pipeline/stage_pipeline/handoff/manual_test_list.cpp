// The manual_tests event, written for the phase the task is in.
#include "pipeline/stage_pipeline/handoff/manual_test_list.h"

#include "base/time_text.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_pipeline {

Result<std::uint32_t> record_manual_tests(const std::filesystem::path& task_folder, const std::string& phase_title,
                                          const nlohmann::json& items) {
  // Filled inside the callback and returned only after the update has succeeded; on failure
  // KORVANE_TRY leaves first.
  std::uint32_t phase = 0;
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
    // Read once, so updated_at and the event carry the same time.
    const std::string now = now_iso8601();
    // Taken from the state being updated, so the event names the phase stored at the moment of the
    // write.
    phase = task.phase;
    task.updated_at = now;
    task.events.push_back({{"type", "manual_tests"},
                           {"timestamp", now},
                           {"phase", phase},
                           {"phase_title", phase_title},
                           {"items", items}});
    return {};
  }));
  return phase;
}

}  // namespace korvane::stage_pipeline
