// Hook-word dispatch: the four guards, then the session-start wait for the
// agent's tools, are tried before anything else starts.
#pragma once

#include <optional>

namespace korvane::guards {

// Runs the hook whose word is argv[1], if any, and gives its exit code;
// nothing when no hook claims the call (the desktop program then starts).
std::optional<int> run_hook_guards(int argc, char** argv);

}  // namespace korvane::guards
