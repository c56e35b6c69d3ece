// The run guardian: a small process of the launcher's, started once at the
// application's start, that outlives it by design. It waits on a lifeline
// pipe the application holds; when the application has ended, however it
// ended (a quit, a crash, kill -9), the pipe closes and the guardian ends
// every process that carries the application's run mark: whatever the process
// runner started (the sign-in probe, installers, gh, git) with everything
// they started, and what the terminal sessions' reapers could not end. It
// lives in a session of its own and ignores the terminal's signals, so a
// Ctrl-C or hang-up that ends the application does not end it too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace korvane::platform {

inline constexpr std::string_view kRunGuardianWord = "__run-guardian";
// The lifeline's read end in the guardian.
inline constexpr int kGuardianLifelineFd = 3;

// argv: <launcher> __run-guardian <run mark>. None when argv[1] is not the word.
std::optional<int> run_run_guardian(int argc, char** argv);

// Starts the guardian of this process's run from `launcher` (an executable
// that answers the guardian's word); once per process, later calls answer the
// first one's pid. A guardian that is killed is started again for as long as
// this process runs, after a pause that grows while it keeps dying; when it
// cannot be, a warning goes to the log and standard error, and it is tried
// again. The lifeline stays open until this process ends.
Result<pid_t> start_run_guardian(const std::filesystem::path& launcher);

// The log that hears of the guardian's trouble (true) and of its running again
// (false), besides standard error. Start-up sets it, so that the launcher, which
// answers the guardian's word on every hook's path, needs no logging library.
using RunGuardianLog = void (*)(bool trouble, const std::string& text);
void set_run_guardian_log(RunGuardianLog log);

// The guardian now running; none before the start.
std::optional<pid_t> run_guardian_pid();
// Why no guardian runs now (a start that failed); none while one runs.
std::optional<std::string> run_guardian_trouble();

}  // namespace korvane::platform
