// The memory view's commands of recent reads and of hand-edited views:
// get_recent_memory_reads, detect_external_edits and resolve_external_edit.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_memory_edits_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply);

}  // namespace korvane::commands
