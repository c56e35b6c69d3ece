// The leader of a terminal session's process tree: a small program (the
// launcher under a word of its own) that makes itself the subreaper of all the
// session starts, so nothing of the session can slip out to init, runs the
// real command on the terminal, and ends the whole tree when the application
// asks, when the application is gone (its lifeline pipe closes, or the
// parent-death signal comes) or when the command ends. Its exit code is the
// command's: 128 + signal for a command killed by a signal.
#pragma once

#include <optional>
#include <string_view>

namespace korvane::platform {

inline constexpr std::string_view kSessionReaperWord = "__session-reaper";

// Descriptors the reaper is started with, beside the terminal on 0, 1 and 2.
// The lifeline's read end: a byte or its end asks the reaper to end the tree.
inline constexpr int kReaperLifelineFd = 3;
// The number of a failed exec of the command is written here; its close
// without a number tells the start succeeded.
inline constexpr int kReaperStartReportFd = 4;

// argv: <launcher> __session-reaper <application pid> <command> [<argument>...];
// the command is a path. None when argv[1] is not the word.
std::optional<int> run_session_reaper(int argc, char** argv);

}  // namespace korvane::platform
