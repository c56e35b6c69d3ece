// Requests queued on the orchestrator's channel; each answers at once.
#include "commands/sync/sync_commands.h"

#include <string>
#include <vector>

#include "commands/reply/command_area_table.h"
#include "logging/log.h"
#include "state/state.h"
#include "sync/orchestrator_handle.h"

namespace korvane::commands {
namespace {

constexpr std::string_view kTarget = "korvane_lib::commands::sync";

// Sends the requests in order to the running orchestrator.
Result<std::string> queue_on_orchestrator(state::AppState& state, std::vector<sync::SyncRequest> requests) {
  auto held = KORVANE_TRY(state.sync_orchestrator.lock_or_fail("sync orchestrator mutex poisoned: "));
  if (!*held) return fail(std::string(kSyncNotRunning));
  for (auto& request : requests) {
    if (auto sent = (*held)->sender().send(std::move(request)); !sent)
      return fail("sync orchestrator channel closed: " + sent.error());
  }
  return std::string(kNullAnswer);
}

Result<std::string> trigger_pull(const AreaCall& call) {
  return queue_on_orchestrator(call.state, {sync::PullRequest{"trigger_pull"}});
}

Result<std::string> trigger_push(const AreaCall& call) {
  return queue_on_orchestrator(call.state, {sync::PushRequest{"trigger_push"}});
}

Result<std::string> trigger_sync(const AreaCall& call) {
  return queue_on_orchestrator(call.state, {sync::PullRequest{"trigger_sync"}, sync::PushRequest{"trigger_sync"}});
}

// Kept a no-op the front end may rely on: a running cycle is never stopped.
Result<std::string> cancel_sync(const AreaCall& call) {
  logging::log_info(kTarget, "cancel_sync is a no-op: nothing is sent to the orchestrator", {});
  return queue_on_orchestrator(call.state, {});
}

constexpr AreaCommand kSync[] = {
    {"trigger_pull", trigger_pull},
    {"trigger_push", trigger_push},
    {"trigger_sync", trigger_sync},
    {"cancel_sync", cancel_sync},
};

}  // namespace

bool dispatch_sync_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                           platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kSync);
}

}  // namespace korvane::commands
