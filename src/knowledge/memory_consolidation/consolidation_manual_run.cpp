// Choosing and checking the task of a manual run, then its start.
#include "knowledge/memory_consolidation/consolidation_manual_run.h"

#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "knowledge/memory_consolidation/consolidation_launch.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

// Any JSON with the text "completed" as `status` and no `consolidatedAt` (or null).
bool awaits_consolidation(const fs::path& folder) {
  // Taking the error code keeps symlink_status from throwing; a folder that cannot be examined
  // then counts as not a directory.
  std::error_code error;
  // Never through a link: the store comes from collaborators through git.
  if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  auto text = read_text_file(folder / "state.json");
  if (!text) return false;
  // Parsed with exceptions off: broken text gives a discarded value, which is no object, so the
  // task is passed over and the search goes on.
  const auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_object()) return false;
  const auto status = parsed.find("status");
  // The type test has to come before get_ref, which throws when the value is not a string.
  if (status == parsed.end() || !status->is_string() || status->get_ref<const std::string&>() != "completed")
    return false;
  const auto consolidated = parsed.find("consolidatedAt");
  // A completed task waits when the member is absent or null; with any other value, even false or
  // an empty text, it counts as consolidated.
  return consolidated == parsed.end() || consolidated->is_null();
}

}  // namespace

Result<std::string> first_unconsolidated_task(const fs::path& root) {
  const fs::path tasks = root / ".korvane" / "tasks";
  std::error_code error;
  // A tasks folder that is absent or is itself a link gives the same answer as one with nothing to
  // do.
  if (!fs::is_directory(fs::symlink_status(tasks, error))) return fail("No tasks to consolidate");
  fs::directory_iterator entries(tasks, error);
  if (error) return fail("Failed to read tasks directory: " + error.message());
  // The listing's own order: the first that qualifies runs, the others wait for later runs.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    // A listing that breaks off is treated as ended: a qualifying task before that point would
    // already have been returned.
    if (error) break;
    const std::string name = entries->path().filename().string();
    // The name becomes the task id of the run, so entries that could not serve as one are skipped
    // without an error.
    if (!is_valid_utf8(name) || !validate_task_id(name)) continue;
    if (awaits_consolidation(entries->path())) return name;
  }
  return fail("No tasks to consolidate");
}

// Tells the caller why a named task cannot run, where the search above just skips it.
// `consolidatedAt` is not looked at, so naming a completed task can consolidate it again.
Result<void> check_completed_task(const fs::path& root, const std::string& task_id) {
  KORVANE_TRY(validate_task_id(task_id));
  const fs::path folder = root / ".korvane" / "tasks" / task_id;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return fail("Task directory not found: " + task_id);
  const records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));
  if (task.status != "completed") return fail("Task " + task_id + " is not completed (status: " + task.status + ")");
  return {};
}

Result<std::string> run_consolidation(const platform::AppHandlePtr& app, state::AppState& state,
                                      const std::optional<std::string>& task_id) {
  // Taken once, so the check, the choice and the start all work on the same project even if
  // another one is opened meanwhile.
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  std::string chosen;
  if (task_id) {
    KORVANE_TRY(check_completed_task(root, *task_id));
    chosen = *task_id;
  } else {
    chosen = KORVANE_TRY(first_unconsolidated_task(root));
  }
  std::optional<std::uint16_t> port;
  std::optional<std::string> token;
  if (auto known = state.mcp_port()) port = *known;
  if (auto known = state.mcp_token()) token = std::move(*known);
  // The choice above does not look at runs under way: a task being consolidated can be picked
  // again, and this start then refuses it.
  return start_consolidation_session(app, state, root, chosen, port, std::move(token));
}

}  // namespace korvane::memory_consolidation
