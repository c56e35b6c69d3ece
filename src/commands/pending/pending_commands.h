// The commands of subsystems still to come: each decodes its arguments by the
// shared rules, then refuses with its subsystem's "not available yet" text.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_pending_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands
