// Hook-word dispatch: the four guards are tried before anything else starts.
#pragma once

#include <optional>

namespace korvane::guards {

// Runs the guard whose word is argv[1], if any, and gives its exit code;
// nothing when no guard claims the call (the desktop program then starts).
std::optional<int> run_hook_guards(int argc, char** argv);

}  // namespace korvane::guards
