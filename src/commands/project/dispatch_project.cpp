// Command bodies of the project level. Opening and switching run on a worker,
// since they scan, run git and start services; the rest answer at once.
#include "commands/project/dispatch_project.h"

#include <nlohmann/json.hpp>

#include "codec/command_args.h"
#include "codec/json_emit.h"
#include "commands/project/init_korvane.h"
#include "commands/project/open_in_new_window.h"
#include "commands/project/open_project.h"
#include "commands/project/scan_repo.h"
#include "commands/project/switch_project.h"
#include "project_knowledge/project_scan.h"
#include "state/state.h"

namespace korvane::commands::project {
namespace {

void reject(platform::InvokeReply& reply, const std::string& error) {
  reply(false, codec::to_compact_json(nlohmann::json(error)));
}

void answer_scan(platform::InvokeReply& reply, const Result<project_knowledge::ProjectScan>& scan) {
  if (scan) {
    reply(true, project_knowledge::project_scan_json(*scan));
  } else {
    reject(reply, scan.error());
  }
}

Result<std::string> path_arg(const platform::InvokeRequest& request) {
  auto args = codec::CommandArgs::parse(request.args_json);
  if (!args) return fail(args.error().message);
  return codec::command_arg<std::string>(*args, "path", request.command);
}

// The shell calls on a worker already; a queued worker keeps it free for other calls.
void on_worker(const platform::AppHandlePtr& app, std::function<void()> job) {
  if (!app->run_on_worker(job)) job();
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
    if (auto started = open_in_new_window(*path)) {
      reply(true, "null");
    } else {
      reject(reply, started.error());
    }
  } else if (name == "validate_repo_path") {
    reply(true, validate_repo_path(*path) ? "true" : "false");
  } else if (name == "init_korvane") {
    if (auto done = init_korvane(app, *state, *path)) {
      reply(true, "null");
    } else {
      reject(reply, done.error());
    }
  } else if (name == "scan_repo") {
    answer_scan(reply, scan_repo(*state, *path));
  } else {
    const bool opening = name == "open_project";
    on_worker(app, [app, state, reply, opening, path = std::move(*path)]() mutable {
      answer_scan(reply, opening ? open_project(app, *state, path) : switch_project(app, *state, path));
    });
  }
  return true;
}

}  // namespace korvane::commands::project
