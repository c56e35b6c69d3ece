// A consolidator start: its texts, the launch values, the one-run-per-task
// reservation and the watched spawn.
#include "knowledge/memory_consolidation/consolidation_launch.h"

#include <mutex>
#include <set>
#include <utility>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "knowledge/memory_consolidation/consolidation_events.h"
#include "knowledge/memory_consolidation/consolidation_watch.h"
#include "agents/pty/session_lookup.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

// Starts a consolidator session for a task and keeps two starts of the same task from overlapping.
// A task counts as busy when its key is in the state's table of starts or when the terminal
// manager has a live session for it; the reservation covers the time until the session is
// registered. start_consolidation_session reserves the task, builds the spawn parameters and
// launches, and the launch's callback announces the session and puts a monitor on it.
constexpr std::string_view kAlreadyRunning = "Consolidation already running for ";
// Both prefixes open the refusals and are what is_already_running_refusal looks for, so a new
// wording belongs here and not in the messages.
constexpr std::string_view kAlreadyStarting = "Consolidation already starting for ";

// The starts under way of a state, by project root and task: between the check
// of its terminal manager and the registration of the new session another start
// of the same task would see nothing running.
struct StartsUnderWay {
  // Guards the keys. reserve_start locks the terminal manager while holding this, so code that
  // holds the manager's lock must not take this mutex: the opposite order can deadlock.
  std::mutex mutex;
  // The root is part of the key because two projects may use the same task id. It is compared as
  // text, so two spellings of one folder are two keys.
  std::set<std::pair<std::string, std::string>> keys;
};

// Held by the start, which holds the state: the table outlives it.
class StartReservation {
 public:
  // Does not insert the key: reserve_start has done that under the mutex, and this object takes
  // over its removal.
  StartReservation(StartsUnderWay& starts, std::string root, std::string task)
      : starts_(&starts), key_(std::move(root), std::move(task)) {}
  // The reservation leaves reserve_start inside a Result and so has to be movable. Clearing the
  // other's flag leaves one object that removes the key.
  StartReservation(StartReservation&& other) noexcept
      : starts_(other.starts_), key_(std::move(other.key_)), held_(other.held_) {
    other.held_ = false;
  }
  // A copy would remove the key when it is destroyed, while the start it stands for is still going
  // on.
  StartReservation(const StartReservation&) = delete;
  StartReservation& operator=(const StartReservation&) = delete;
  StartReservation& operator=(StartReservation&&) = delete;
  // Runs on every way out of the start, errors included, so a failed start does not block the
  // task's next one.
  ~StartReservation() {
    if (!held_) return;
    std::lock_guard lock(starts_->mutex);
    starts_->keys.erase(key_);
  }

 private:
  StartsUnderWay* starts_;
  std::pair<std::string, std::string> key_;
  bool held_ = true;
};

// The id of the task's live consolidator session, if any.
Result<std::optional<std::string>> live_consolidator(state::AppState& state, std::string_view task_id) {
  auto manager = state.pty_manager.lock();
  // A poisoned lock is an error and not "nothing running", since that answer could let a second
  // run start.
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  // Only sessions of the consolidation stage count; other live sessions of the same task do not
  // stand in the way.
  const auto found = pty::live_task_sessions(
      *manager, task_id, [](const pty::PtySession& session) { return session.stage() == kConsolidationStage; });
  if (found.empty()) return std::optional<std::string>();
  // One session is enough for a refusal. Its id is copied out while the manager's lock is still
  // held.
  return std::optional<std::string>(found.front()->session_id());
}

Result<void> refusal_of(state::AppState& state, std::string_view task_id) {
  const auto running = KORVANE_TRY(live_consolidator(state, task_id));
  if (running) return fail(std::string(kAlreadyRunning) + std::string(task_id) + " (session: " + *running + ")");
  return {};
}

Result<StartReservation> reserve_start(state::AppState& state, const fs::path& root, std::string_view task_id) {
  auto& starts = state.kept.get<StartsUnderWay>();
  // Held over both checks and the insert, so of two threads starting the same task only one can
  // get through.
  std::lock_guard lock(starts.mutex);
  if (starts.keys.contains({root.string(), std::string(task_id)}))
    return fail(std::string(kAlreadyStarting) + std::string(task_id));
  KORVANE_TRY(refusal_of(state, task_id));
  // Inserted last: a refusal above returns without leaving a key that nothing would remove.
  starts.keys.insert({root.string(), std::string(task_id)});
  return StartReservation(starts, root.string(), std::string(task_id));
}

// The watchdog's mark on the session, so the monitor can tell a stop at a limit from an end.
pty::SharedFlag timed_out_flag_of(state::AppState& state, const std::string& session_id) {
  auto manager = state.pty_manager.lock();
  if (!manager.poisoned())
    if (auto session = manager->get_session(session_id)) return (*session)->timed_out_flag();
  // With a poisoned lock or a session already gone, the monitor gets a fresh flag that reads
  // false, never a null pointer.
  return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace

std::string consolidation_system_prompt(std::string_view agent_document) {
  return "## Agent Instructions\n" + std::string(agent_document);
}

std::string consolidation_first_message(std::string_view task_id) {
  const std::string id(task_id);
  // Carries no context itself but sends the agent to the tool for it, with the id both in the
  // heading and in the tool's argument. The tool names are plain text: renaming a tool does not
  // change them here.
  return "## Consolidation Target: " + id +
         "\n\n## Load Your Working Context First\n\nYour working context for this consolidation \u2014 the project "
         "profile, the target task's body and state, the authoritative memory entries (`entries.jsonl`), the "
         "rendered memory files, and the memory metadata \u2014 is delivered through a tool call. Before extracting "
         "any knowledge, call the `korvane_get_consolidation_context` tool with `task_id=\"" +
         id +
         "\"` and read the result in full.\n\nMake this call yourself: it must be your own direct tool call and your "
         "first tool call. Do NOT delegate the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay "
         "\u2014 spawning a helper to load context stalls the session on an unloaded tool schema and forces the "
         "builder to restart.\n\nExtract reusable knowledge from this completed task. Use korvane_remember to write "
         "each memory entry. Present a consolidation report when done, then call korvane_request_review with a "
         "summary.";
}

pty::StageSpawnParams consolidation_spawn_params(const fs::path& root, std::string_view task_id,
                                                 std::string_view agent_document, bool mcp_known) {
  const auto model = agent_docs::read_agent_model(agent_document);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = std::string(task_id);
  params.stage = std::string(kConsolidationStage);
  params.prompt = consolidation_first_message(task_id);
  params.system_prompt = consolidation_system_prompt(agent_document);
  params.permission_mode = "bypassPermissions";
  params.max_turns = kConsolidatorMaxTurns;
  // Tied to the task, the stage, the role and the project root. Without it the parameters are
  // still complete enough to launch.
  if (mcp_known)
    params.mcp_binding = agent_tokens::AgentBinding{.task_id = std::string(task_id),
                                                    .stage = std::string(kConsolidationStage),
                                                    .role = std::string(kConsolidatorRole),
                                                    .project_root = root};
  // With both limits at 600 seconds the run-time limit is the one that normally decides: an agent
  // last heard from at 100 seconds would reach the silence limit at 700, after its run time is up.
  params.idle_timeout_secs = kConsolidatorLimitSecs;
  params.max_runtime_secs = kConsolidatorLimitSecs;
  params.print_mode = true;
  params.max_retries = 0;
  // The agent document's own choice wins; the values here apply only when it names none.
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  return params;
}

bool is_already_running_refusal(std::string_view error) {
  // Tests the beginning of the text, so a refusal must be passed on without anything put in front
  // of it. A retry relies on this to avoid recording such a refusal as a new failure.
  return error.starts_with(kAlreadyRunning) || error.starts_with(kAlreadyStarting);
}

Result<void> refuse_if_consolidating(state::AppState& state, const fs::path& root, std::string_view task_id) {
  {
    // Starts are checked before sessions. A start drops its key only after its session is
    // registered, so one that completes between the two checks is still found as a session; in the
    // opposite order it could be missed by both.
    auto& starts = state.kept.get<StartsUnderWay>();
    std::lock_guard lock(starts.mutex);
    if (starts.keys.contains({root.string(), std::string(task_id)}))
      return fail(std::string(kAlreadyStarting) + std::string(task_id));
  }
  // Reserves nothing, so the answer holds for this moment only; start_consolidation_session checks
  // again when it reserves.
  return refusal_of(state, task_id);
}

Result<std::string> start_consolidation_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                const fs::path& root, std::string_view task_id,
                                                std::optional<std::uint16_t> mcp_port,
                                                std::optional<std::string> mcp_token,
                                                std::function<void(agent_monitors::MonitorClock&)> on_end) {
  // Looked up before the reservation, as a start without its prompt has no need to touch the
  // table.
  const auto document = agent_docs::builtin_agent_document(kConsolidatorRole);
  if (!document) return fail("No embedded agent prompt for '" + std::string(kConsolidatorRole) + "'");
  // Has to stay a named local: it lives to the end of the function, past the launch. A temporary
  // would give the key back at once and reopen the gap before the session is registered.
  const StartReservation reserved = KORVANE_TRY(reserve_start(state, root, task_id));

  // One without the other counts as neither. The two values go no further than this; only the
  // answer is passed on.
  const bool mcp_known = mcp_port.has_value() && mcp_token.has_value();
  // The agent still starts, but cannot reach its tools: say so rather than let
  // a start that cannot consolidate anything pass unremarked.
  if (!mcp_known)
    consolidation_warning("[memory] Consolidation agent for " + std::string(task_id) +
                          " starts without korvane's MCP server: its port or token could not be read");
  const pty::StageSpawnParams params = consolidation_spawn_params(root, task_id, *document, mcp_known);
  const std::string task(task_id);
  // The callback refers to locals and moves `on_end` out, so it has to run before this function
  // returns and at most once. An error from the launch returns here and releases the reservation.
  const std::string session_id =
      KORVANE_TRY(agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& id) -> Result<void> {
        // Announced before the monitor starts, so nothing the monitor reports can reach the front
        // end ahead of the started event.
        emit_consolidation_started(app, task, id);
        return start_consolidation_monitor(app, {root, task, id, timed_out_flag_of(state, id), std::move(on_end)});
      }));
  return "Consolidation started for " + task + " (session: " + session_id + ")";
}

}  // namespace korvane::memory_consolidation
