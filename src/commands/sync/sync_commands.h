// The sync commands that only talk to a running orchestrator: trigger_pull,
// trigger_push, trigger_sync and cancel_sync.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::commands {

inline constexpr std::string_view kSyncNotRunning =
    "Sync is not running for this project. Reopen the project to restart background sync; if it does not "
    "recover, sync failed to start — the failure has been logged.";

bool dispatch_sync_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                           platform::InvokeReply& reply);

}  // namespace korvane::commands
