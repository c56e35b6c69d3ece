// The front end's fifteen commands on chat and build records of the open project.
#pragma once

#include <span>

#include "commands/reply/command_area_table.h"
#include "platform/shell.h"

namespace korvane::commands {

// The chat commands' table, and the build commands' table.
std::span<const AreaCommand> chat_command_table();
std::span<const AreaCommand> build_command_table();

// The answer `null` of a body that has no value, or its error.
inline Result<std::string> null_answer_of(const Result<void>& outcome) {
  if (!outcome) return fail(outcome.error());
  return std::string(kNullAnswer);
}

bool dispatch_chat_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                           platform::InvokeReply& reply);

}  // namespace korvane::commands
