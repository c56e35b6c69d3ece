// The marks every child of the application carries in its environment, so that
// its processes can be found wherever they hang in the process tree (a
// double-forked helper in a session of its own, reparented to init): one that
// names the application run (its pid and start time, as its own pid namespace
// sees them, that namespace and the boot), and one that names the terminal
// session a process belongs to. Whatever a process starts inherits both; the
// /proc scans here read them back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// "<pid>-<start time>-<random>-<pid namespace>-<boot>" of this process (of
// this image of it), the value its children's run mark carries: the pid
// namespace's inode number and the boot id without its dashes, so that a pid
// is only ever read in the namespace and the boot that gave it.
const std::string& own_run_mark();

struct RunMark {
  pid_t application = 0;
  std::uint64_t application_start = 0;
  // Both none in a mark of an older version ("<pid>-<start time>[-<random>]").
  std::optional<std::uint64_t> pid_namespace;
  std::optional<std::string> boot;
};
// Reads "<pid>-<start time>[-<random>[-<pid namespace>-<boot>]]".
std::optional<RunMark> parse_run_mark(std::string_view text);
// How long the run mark is that `text` starts with (the rest begins with '-'); none: no mark.
std::optional<std::size_t> run_mark_length(std::string_view text);
// True while the application the mark names still runs (the same pid with the same start time).
bool run_is_live(const RunMark& mark);

// This process's pid namespace (its inode number) and boot id (without dashes).
std::optional<std::uint64_t> own_pid_namespace();
const std::string& own_boot();
// The pid namespace of `pid`; none when it cannot be read (another user's process).
std::optional<std::uint64_t> pid_namespace_of(pid_t pid);

// Whether the run a mark names has provably ended, seen from here: the mark
// names this namespace and this boot, and no process runs there with its pid
// and start time. A mark of an older version names neither: it is proof only
// for `carrier`, a process that carries it, lying in this pid namespace (then
// the mark's pid was read in this namespace too); without a carrier it is none.
bool run_is_over(const RunMark& mark, std::optional<pid_t> carrier = std::nullopt);

// What a running process carries: its two marks (empty: not set) and its owner.
struct MarkedProcess {
  std::string run;
  std::string session;
  uid_t uid = 0;
  uid_t effective_uid = 0;
};

// The running processes (zombies and this process left out) that carry
// either mark. Processes that cannot be read (another user's) are left out.
std::map<pid_t, MarkedProcess> marked_processes();
// Whether a process is this user's: its real and effective uid are this process's effective one.
bool owned_by_this_user(const MarkedProcess& process);

// The running processes (zombies and this process left out) whose environment
// sets `variable`, with its value. Processes that cannot be read (another
// user's) are left out.
std::map<pid_t, std::string> processes_with_variable(std::string_view variable);

// The value `variable` has in the environment of `pid`; none when it is unset or the
// environment cannot be read (the process is gone, or another user's).
std::optional<std::string> environment_value_of(pid_t pid, std::string_view variable);

// The running processes whose environment sets `variable` to `value`.
std::set<pid_t> processes_marked(std::string_view variable, std::string_view value);

// Stops, then kills every process that carries `variable=value`, in rounds
// until a scan finds none or `limit` has passed; how many were killed.
std::size_t end_marked_processes(std::string_view variable, std::string_view value,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

// The same for every marked process `chosen` picks.
std::size_t end_marked_processes_where(const std::function<bool(pid_t, const MarkedProcess&)>& chosen,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace korvane::platform
