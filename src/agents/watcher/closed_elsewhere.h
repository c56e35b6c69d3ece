// The agents of a task that was closed outside this instance: another
// builder's cancel, archive or delete that a pull brought in (the sync's or a
// pull by hand), or another window's. They end here as a local close ends
// them, and their tokens go with their sessions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::state {
class AppState;
}

namespace korvane::watcher {

// What the project folder says of a task now. A state this instance cannot
// read never closes anything.
enum class TaskOnDisk { open, closed, unknown };

// Closed: the task's folder is gone while the project folder is there, or its
// state.json says "cancelled" or "archived". A completed task is left open
// here: its memory consolidation runs after the completion.
TaskOnDisk task_on_disk(const std::filesystem::path& korvane_dir, std::string_view task_id);

// Ends the live pipeline sessions (the stages' agents and the run terminal) of
// every task the folder shows closed; the ids of the tasks whose sessions were
// ended. Sessions of other kinds (chats, groomers, the curator) are never
// counted as a task's.
std::vector<std::string> end_agents_of_closed_tasks(state::AppState& state, const std::filesystem::path& korvane_dir);

}  // namespace korvane::watcher
