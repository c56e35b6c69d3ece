// The project watcher's count of changes to a folder of the open project, for the read
// tools that keep an answer while nothing it was made from has changed.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/watcher_inotify.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// The changes the running project watcher has seen to `folder`, the folders above it and
// what lies at most `depth` levels below it. None without a running watcher, or while it
// cannot vouch for every change made before the call: the caller then looks for itself.
std::optional<platform::SettledChanges> settled_changes_below(state::AppState& state,
                                                              const std::filesystem::path& folder, int depth);

}  // namespace korvane::mcp
