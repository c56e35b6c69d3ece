// korvane_work_resumed and korvane_read_agent_log: an agent says it has picked
// its work up again; the orchestrator reads the end of a task's newest agent log.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/agent_log_text.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Handles two tools that begin alike: read the arguments, get the app state and resolve the task's
// folder, with each failure returned early. The first appends an event to the task's state and
// then tells the frontend. The second lists the folder's logs, takes the newest, cleans its text
// and only then cuts it to the wanted tail.
ToolOutcome work_resumed(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string note = optional_string_arg(arguments, "note").value_or("");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto written = KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    const std::string now = now_iso8601();
    json event{{"type", "work_resumed"}, {"stage", task.stage}, {"phase", task.phase}, {"timestamp", now}};
    // A missing note and an empty one end the same way: the event has no "note" key.
    if (!note.empty()) event["note"] = note;
    task.events.push_back(std::move(event));
    task.updated_at = now;
    return {};
  }));
  // Sent only once the update has succeeded, with stage and phase taken from the record it
  // returned, so the frontend hears of no resume that failed to be recorded.
  emit_to_frontend(app, "mcp:work-resumed",
                   json{{"phase", written.phase}, {"stage", written.stage}, {"taskId", task_id}});
  return tool_text_result("Work resumed signal recorded for " + written.stage + " (phase " +
                          std::to_string(written.phase) + ").");
}

// The write time is read once per file and kept, so a log still being written cannot change the
// order while the list is sorted.
struct AgentLog {
  fs::path path;
  fs::file_time_type written;
};

// The task folder's agent logs: regular files (a link is never followed) named
// "agent-….log" in valid UTF-8. Newest first; logs written in the same instant
// by name, so the choice does not depend on the listing's order.
std::vector<AgentLog> agent_logs_newest_first(const fs::path& folder) {
  std::vector<AgentLog> logs;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // A folder that cannot be opened gives an empty list, which the caller reports as no log found.
  if (error) return logs;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with("agent-") || !name.ends_with(".log")) continue;
    std::error_code entry_error;
    if (!fs::is_regular_file(entries->symlink_status(entry_error)) || entry_error) continue;
    const auto written = entries->last_write_time(entry_error);
    // A file that vanishes after it was listed is passed over, and the others still count.
    if (entry_error) continue;
    logs.push_back({entries->path(), written});
  }
  std::sort(logs.begin(), logs.end(), [](const AgentLog& a, const AgentLog& b) {
    // Later times sort first; at equal times "agent-a.log" comes before "agent-b.log".
    if (a.written != b.written) return a.written > b.written;
    return a.path.filename().native() < b.path.filename().native();
  });
  return logs;
}

ToolOutcome read_agent_log(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto tail = optional_integer_arg(arguments, "tail_lines");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto logs = agent_logs_newest_first(folder);
  if (logs.empty()) return fail("No agent log found for task " + task_id);
  auto raw = read_file_bytes(logs.front().path, {.max_bytes = file_limits::log});
  if (!raw) return fail("Failed to read agent log: " + raw.error());
  // One stray byte must not make a long log unreadable.
  const std::string kept = tail_agent_log(clean_agent_log(sanitize_utf8(*raw)), tail);
  const std::string name = logs.front().path.filename().string();
  // The count is of the kept text, not the whole log: with a tail of 2, "a\nb\nc\n" becomes "b\nc"
  // and the header says 2 lines.
  return tool_text_result("--- " + name + " (" + std::to_string(count_log_lines(kept)) + " lines) ---\n\n" + kept);
}

}  // namespace

void add_agent_work_tools(ToolTable& table) {
  table["korvane_work_resumed"].handler = work_resumed;
  table["korvane_read_agent_log"].handler = read_agent_log;
}

}  // namespace korvane::mcp
