// The marks every child of the application carries in its environment, so that
// its processes can be found wherever they hang in the process tree (a
// double-forked helper in a session of its own, reparented to init): one that
// names the application run (its pid and start time), and one that names the
// terminal session a process belongs to. Whatever a process starts inherits
// both; the /proc scans here read them back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace korvane::platform {

inline constexpr std::string_view kRunMarkVariable = "KORVANE_RUN";
inline constexpr std::string_view kSessionMarkVariable = "KORVANE_SESSION";

// A session mark as sessions are named: a lower-case ULID.
bool is_session_mark(std::string_view mark);

// "<pid>-<start time>-<random>" of this process (of this image of it), the
// value its children's run mark carries.
const std::string& own_run_mark();

struct RunMark {
  pid_t application = 0;
  std::uint64_t application_start = 0;
};
// Reads "<pid>-<start time>[-<random>]".
std::optional<RunMark> parse_run_mark(std::string_view text);
// True while the application the mark names still runs (the same pid with the same start time).
bool run_is_live(const RunMark& mark);

// The running processes (zombies and this process left out) whose environment
// sets `variable`, with its value. Processes that cannot be read (another
// user's) are left out.
std::map<pid_t, std::string> processes_with_variable(std::string_view variable);

// The running processes whose environment sets `variable` to `value`.
std::set<pid_t> processes_marked(std::string_view variable, std::string_view value);

// Stops, then kills every process that carries `variable=value`, in rounds
// until a scan finds none or `limit` has passed; how many were killed.
std::size_t end_marked_processes(std::string_view variable, std::string_view value,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace korvane::platform
