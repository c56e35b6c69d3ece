// The watcher commands over the watchers that opening a project starts, with
// the same presence services.
#include "commands/watcher/watcher_commands.h"

#include "commands/project/project_services.h"
#include "commands/reply/command_area_table.h"
#include "store/state/state.h"
#include "agents/watcher/start_watcher.h"

namespace korvane::commands {
namespace {

Result<std::string> start_watcher(const AreaCall& call) {
  KORVANE_TRY(watcher::start_watcher(call.app, call.state, project::project_watch_services()));
  return std::string(kNullAnswer);
}

// The context-gauge watcher keeps running.
Result<std::string> stop_watcher(const AreaCall& call) {
  KORVANE_TRY(call.state.stop_watcher());
  return std::string(kNullAnswer);
}

constexpr AreaCommand kWatcher[] = {
    {"start_watcher", start_watcher},
    {"stop_watcher", stop_watcher},
};

}  // namespace

bool dispatch_watcher_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kWatcher);
}

}  // namespace korvane::commands
