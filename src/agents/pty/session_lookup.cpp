// Session lookups by task and the stop by id.
#include "agents/pty/session_lookup.h"

namespace korvane::pty {
namespace {

constexpr std::string_view kApproveInitialMode = "approve_initial";

template <typename Predicate>
std::optional<std::string> first_live_of_task(const PtyManager& manager, std::string_view task_id, Predicate wanted) {
  auto found = live_task_sessions(manager, task_id, wanted);
  if (found.empty()) return std::nullopt;
  return found.front()->session_id();
}

}  // namespace

std::optional<std::string> find_run_session_of_task(const PtyManager& manager, std::string_view task_id) {
  return first_live_of_task(manager, task_id, [](const PtySession& session) { return session.stage() == kRunStage; });
}

std::optional<std::string> find_agent_session_of_task(const PtyManager& manager, std::string_view task_id) {
  return first_live_of_task(manager, task_id, [](const PtySession& session) { return session.stage() != kRunStage; });
}

std::optional<std::string> find_live_stage_session(const PtyManager& manager, std::string_view task_id,
                                                   std::string_view stage, std::string_view launch_mode) {
  return first_live_of_task(manager, task_id, [&](const PtySession& session) {
    if (session.stage() != stage) return false;
    return launch_mode != kApproveInitialMode || session.launch_mode() == kApproveInitialMode;
  });
}

void kill_session_by_id(PtyManager& manager, std::string_view session_id) {
  auto session = manager.get_session(session_id);
  if (session) stop_session(**session);
}

}  // namespace korvane::pty
