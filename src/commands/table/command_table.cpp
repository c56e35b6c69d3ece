// The areas' command entry points in one table. Names never overlap between
// areas, so the order only saves lookups for the most frequent calls.
#include "commands/table/command_table.h"

#include "commands/agent_cli_setup/agent_cli_setup_commands.h"
#include "commands/answers/answer_commands.h"
#include "commands/app_info/app_info_commands.h"
#include "commands/backlog/backlog_commands.h"
#include "commands/chats/chat_commands.h"
#include "commands/config/config_dispatch.h"
#include "commands/context_readings/context_readings_commands.h"
#include "commands/dispatch.h"
#include "commands/identity/identity_commands.h"
#include "commands/memory/consolidation/memory_consolidation_commands.h"
#include "commands/memory/edits/memory_edit_commands.h"
#include "commands/memory/store/memory_store_commands.h"
#include "commands/morning_briefing/morning_briefing_commands.h"
#include "commands/project_setup/project_setup_commands.h"
#include "commands/project/dispatch_project.h"
#include "commands/project_files/project_files_commands.h"
#include "commands/reviews/findings/finding_commands.h"
#include "commands/reviews/preview/scope_preview_commands.h"
#include "commands/reviews/runs/review_run_commands.h"
#include "commands/reviews/planner/review_planner_commands.h"
#include "commands/reviews/curator/review_curator_commands.h"
#include "commands/session_history/session_history_commands.h"
#include "commands/setup_summary/setup_summary.h"
#include "commands/sync/sync_commands.h"
#include "commands/task_suggestions/task_suggestion_commands.h"
#include "commands/tasks/closing/closing_commands.h"
#include "commands/tasks/creation/creation_commands.h"
#include "commands/tasks/discussions/discussion_commands.h"
#include "commands/tasks/phases/phase_dispatch.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/sessions/session_commands.h"
#include "commands/tasks/stages/stage_commands/stage_commands.h"
#include "commands/tasks/store/store_commands.h"
#include "commands/tasks/worktree_queries/worktree_query_commands.h"
#include "commands/telemetry/telemetry_commands.h"
#include "commands/watcher/watcher_commands.h"

namespace korvane::commands {

// Offers a request to each area's dispatcher in turn until one returns true. The dispatchers share
// one contract: true means the command was theirs and has been answered or will be, possibly later
// from a worker, and false means it is still open. Since the same request and reply go on to the
// next entry, a dispatcher that returns false must not have answered or altered them. An area
// joins by adding its header above and its function to the table; without the entry its commands
// are not reached from here.
bool dispatch_any_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                          platform::InvokeReply& reply) {
  using Area = bool (*)(const platform::AppHandlePtr&, platform::InvokeRequest&, platform::InvokeReply&);
  // Plain function pointers, so an entry must match the Area signature exactly and cannot be a
  // capturing lambda. The table is a compile-time constant and is not rebuilt per call. Areas in
  // nested namespaces need their qualifier, as with tasks::dispatch_closing_command.
  static constexpr Area kAreas[] = {
      dispatch_store_command,
      stages::dispatch_stage_command,
      tasks::dispatch_phase_command,
      creation::dispatch_creation_command,
      tasks::dispatch_closing_command,
      dispatch_discussion_command,
      dispatch_worktree_query_command,
      tasks::dispatch_pull_request_command,
      tasks::dispatch_session_command,
      project::dispatch_project_command,
      dispatch_config_command,
      dispatch_answer_command,
      dispatch_setup_summary_command,
      dispatch_app_info_command,
      dispatch_agent_cli_setup_command,
      dispatch_context_readings_command,
      dispatch_sync_command,
      dispatch_identity_command,
      dispatch_session_history_command,
      dispatch_backlog_command,
      dispatch_chat_command,
      dispatch_project_files_command,
      dispatch_task_suggestion_command,
      dispatch_telemetry_command,
      dispatch_watcher_command,
      dispatch_review_finding_command,
      dispatch_review_preview_command,
      dispatch_review_run_command,
      dispatch_review_planner_command,
      dispatch_review_curator_command,
      dispatch_memory_consolidation_command,
      dispatch_memory_edits_command,
      dispatch_memory_store_command,
      dispatch_morning_briefing_command,
      dispatch_project_setup_command,
      dispatch_command,
  };
  for (Area area : kAreas) {
    // Stopping at the first true keeps a command from being answered twice. A call for
    // get_sync_status passes the entries ahead of dispatch_sync_command, each returning false, and
    // ends there.
    if (area(app, request, reply)) return true;
  }
  // Nothing has been sent through reply on this path, so the caller still has to answer the
  // request.
  return false;
}

}  // namespace korvane::commands
