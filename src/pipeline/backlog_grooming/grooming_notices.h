// What grooming tells the rest of the program: its diagnostic lines, and the
// commit request and front-end event that follow a write of an item.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog_grooming {

inline constexpr std::string_view kGroomingLogTarget = "korvane_lib::backlog_grooming";

// One diagnostic line, prefixed by the caller ("[backlog groomer] ...",
// "[backlog groomer monitor] ..."); it never reaches the caller's caller.
void grooming_line(std::string_view line);

// The commit "update <id>" of the backlog folder and korvane:backlog-changed.
void announce_item_written(const platform::AppHandlePtr& app, state::AppState& state, std::string_view item_id);

// korvane:backlog-changed with a null payload, emitted directly through the
// application handle, alone.
void announce_backlog_changed(const platform::AppHandlePtr& app);

}  // namespace korvane::backlog_grooming
