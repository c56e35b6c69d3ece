// Command bodies of the project level. Opening and switching run on a worker,
// since they scan, run git and start services; the rest answer at once.
#include "commands/project/dispatch_project.h"

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "commands/project/init_korvane.h"
#include "commands/project/open_in_new_window.h"
#include "commands/project/open_project.h"
#include "commands/project/scan_repo.h"
#include "commands/project/switch_project.h"
#include "knowledge/project_knowledge/project_scan.h"
#include "store/state/state.h"

namespace korvane::commands::project {
namespace {

void answer_scan(const platform::InvokeReply& reply, const Result<project_knowledge::ProjectScan>& scan) {
  answer_with(reply, scan, project_knowledge::project_scan_json);
}

Result<std::string> path_arg(const platform::InvokeRequest& request) {
  auto args = KORVANE_TRY(parse_command_args(request, ArgsErrorForm::plain));
  return codec::command_arg<std::string>(args, "path", request.command);
}

}  // namespace

bool dispatch_project_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  const std::string& name = request.command;
  if (name != "open_project" && name != "switch_project" && name != "init_korvane" && name != "scan_repo" &&
      name != "validate_repo_path" && name != "open_in_new_window") {
    return false;
  }
  auto state = app->state<state::AppState>();
  if (!state) return false;
  auto path = path_arg(request);
  if (!path) {
    reject(reply, path.error());
    return true;
  }
  if (name == "open_in_new_window") {
    answer_null(reply, open_in_new_window(*path));
  } else if (name == "validate_repo_path") {
    reply(true, validate_repo_path(*path) ? "true" : "false");
  } else if (name == "init_korvane") {
    answer_null(reply, init_korvane(app, *state, *path));
  } else if (name == "scan_repo") {
    answer_scan(reply, scan_repo(*state, *path));
  } else {
    const bool opening = name == "open_project";
    // The shell calls on a worker already; a queued worker keeps it free for other calls.
    run_on_worker_or_inline(app, [app, state, reply, opening, path = std::move(*path)]() mutable {
      answer_scan(reply, opening ? open_project(app, *state, path) : switch_project(app, *state, path));
    });
  }
  return true;
}

}  // namespace korvane::commands::project
