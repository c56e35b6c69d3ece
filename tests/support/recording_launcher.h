// An agent launcher for tests: stage-agent starts and pre-launch worktree syncs
// are recorded; `next_error` / `sync_error` make the next ones fail.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/sessions/agent_launcher.h"
#include "records/task_state/state_json.h"

namespace korvane::support {

// Start and sync calls append what they were asked to a list before consulting their error field,
// so a call made to fail is on record too. A set error stays in force for later calls until the
// test resets it, because nothing here clears it. One mutex guards both lists and both error
// fields during these calls.
class RecordingLauncher : public agent_sessions::AgentLauncher {
 public:
  // Owns its strings, because the ids and stages arrive as views that may not outlive the call.
  struct Start {
    std::string task_id;
    std::string stage;
    std::optional<std::string> mode;
    std::optional<std::string> resume;
  };

  Result<agent_sessions::SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr&, state::AppState&,
                                                                    std::string_view task_id, std::string_view stage,
                                                                    std::optional<std::string> mode,
                                                                    std::optional<std::string> resume) override {
    std::lock_guard held(mutex);
    starts.push_back({std::string(task_id), std::string(stage), mode, resume});
    if (next_error) return fail(*next_error);
    // The number is the list's size after this start was added, failed ones included: the first
    // start gives "session-1", and a success after one failure gives "session-2".
    return agent_sessions::SessionStartResult{"session-" + std::to_string(starts.size()), std::string(task_id)};
  }
  // Each sync as "<task id>@<status>/<stage>" of the state it was given; the
  // agent would run in the root.
  Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                            const std::filesystem::path&, records::StateJson& state,
                                                            const platform::AppHandlePtr&) override {
    std::lock_guard held(mutex);
    syncs.push_back(std::string(task_id) + "@" + state.status + "/" + state.stage);
    if (sync_error) return fail(*sync_error);
    return root;
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&,
                                                             std::string_view, std::optional<std::string>) override {
    // Fails without leaving a record, so an unexpected chat start shows only in the caller's
    // result.
    return fail("not used");
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&, state::AppState&,
                                                                     std::string_view,
                                                                     std::optional<std::string>) override {
    return fail("not used");
  }

  // The starts as "<task id>/<stage>[/<mode>]".
  std::vector<std::string> start_texts() {
    // The mutex is not recursive, so a caller already holding it must not call this.
    std::lock_guard held(mutex);
    std::vector<std::string> texts;
    for (const Start& start : starts)
      texts.push_back(start.task_id + "/" + start.stage + (start.mode ? "/" + *start.mode : ""));
    return texts;
  }

  // Public like the fields below: a test that touches them while starts or syncs may run on
  // another thread has to hold it.
  std::mutex mutex;
  std::vector<Start> starts;
  std::vector<std::string> syncs;
  std::optional<std::string> next_error;
  std::optional<std::string> sync_error;
};

}  // namespace korvane::support
