// The memory view's store commands: list_memory_entries, update_memory_entry,
// archive_memory_entry, supersede_memory_entry and get_memory_health.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_memory_store_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply);

}  // namespace korvane::commands
