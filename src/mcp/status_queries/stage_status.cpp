// korvane_get_stage_status: whether an agent terminal runs for the task and
// where the task stands, as one JSON document of sixteen keys. The terminal
// manager is locked twice, briefly, and never while a file is read.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "mcp/status_queries/status_queries.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/agent_terminals.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"
#include "agents/pty/unix_seconds.h"
#include "pipeline/stage_prompt/agent_roles.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// What the two look-ups leave for the answer, copied out so that the document is built without the
// manager's lock. The nulls stay when the session is gone before its start is read.
struct AgentTerminal {
  std::string session_id;
  json started_at = nullptr;       // text or null
  json elapsed_seconds = nullptr;  // unsigned or null
};

// An empty optional means that no terminal was found for the task, which is an answer; only a
// poisoned lock is an error. The lock goes on return, so the id may be out of date when read_start
// uses it.
Result<std::optional<std::string>> find_agent_terminal(state::AppState& state, std::string_view task_id) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return pty::find_agent_session_of_task(*manager, task_id);
}

// Its start, looked up again: the session may have left the manager meanwhile,
// and then both stay null.
Result<void> read_start(state::AppState& state, AgentTerminal& terminal) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  auto session = find_session(*manager, terminal.session_id);
  if (!session) return {};
  terminal.started_at = session->started_at();
  const std::int64_t now = pty::unix_seconds_now();
  const std::int64_t started = session->started_at_secs();
  // Clamped before the cast: a start at 1000 read at 1060 gives 60, but with the clock set back to
  // 990 the difference of -10 would wrap to a huge unsigned number, so it gives 0.
  terminal.elapsed_seconds = static_cast<std::uint64_t>(now > started ? now - started : 0);
  return {};
}

// Only the entry of the task's current stage counts: another stage still marked as awaiting
// approval gives false, as does a task without stages or without an entry for this one.
bool awaiting_approval(const records::StateJson& task) {
  if (!task.stages) return false;
  auto entry = task.stages->find(task.stage);
  return entry != task.stages->end() && entry->second.status == records::StageStatus::awaiting_approval;
}

json phase_status(const records::StateJson& task, const std::filesystem::path& folder) {
  // Phases count from zero here: with three in total, phase 2 still has a status and phase 3 gives
  // null. These checks come first, so the frontmatter is read only for a task with a phase in
  // progress.
  if (task.stage != "implementation" || task.phase >= task.total_phases) return nullptr;
  if (task_store::read_task_frontmatter(folder) == "autonomous") return nullptr;
  return codec::enum_name(task_store::phase_status_from_events(task.events, task.phase));
}

}  // namespace

ToolOutcome get_stage_status(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  // Read before the terminals are looked up, so a terminal that starts or ends in between is shown
  // beside the slightly older stage.
  const records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));

  std::optional<AgentTerminal> terminal;
  if (auto session_id = KORVANE_TRY(find_agent_terminal(*state, task_id))) {
    terminal = AgentTerminal{std::move(*session_id)};
    // A session gone by now is no failure: the answer keeps its id and hasActiveAgent stays true,
    // with startedAt and elapsedSeconds null.
    KORVANE_TRY(read_start(*state, *terminal));
  }

  const json last_event = task.events.empty() ? json(nullptr) : task.events.back();
  json last_type = nullptr;
  bool timed_out = false;
  // An event that is not an object is still passed on as lastEvent, with a null type and no
  // time-out.
  if (last_event.is_object()) {
    if (auto type = last_event.find("type"); type != last_event.end() && type->is_string()) last_type = *type;
    auto flag = last_event.find("timed_out");
    // The flag counts only on an agent_exited event and only as a real boolean; is_boolean must
    // come before get, which throws on another type such as the text "true".
    timed_out = last_type == "agent_exited" && flag != last_event.end() && flag->is_boolean() && flag->get<bool>();
  }
  json agent_type = nullptr;
  // Derived from the task's stage, not from the terminal itself; a stage without an agent gives
  // "unknown", while null means no terminal.
  if (terminal) agent_type = std::string(stage_prompt::agent_for_stage(task.stage).value_or("unknown"));

  const json document{
      {"activeAgentSessionId", terminal ? json(terminal->session_id) : json(nullptr)},
      {"agentTimedOut", timed_out},
      {"agentType", agent_type},
      {"awaitingApproval", awaiting_approval(task)},
      {"elapsedSeconds", terminal ? terminal->elapsed_seconds : json(nullptr)},
      {"hasActiveAgent", terminal.has_value()},
      {"lastEvent", last_event},
      {"lastEventType", last_type},
      {"phase", task.phase},
      {"phaseStatus", phase_status(task, folder)},
      {"stage", task.stage},
      {"startedAt", terminal ? terminal->started_at : json(nullptr)},
      {"status", task.status},
      {"taskId", task_id},
      {"totalPhases", task.total_phases},
      {"updatedAt", task.updated_at},
  };
  return tool_text_result(status_document_text(document));
}

}  // namespace korvane::mcp
