// Placeholder until the guards land: no guard claims any call.
#include "guards/hook_dispatch.h"

namespace korvane::guards {

std::optional<int> run_hook_guards(int, char**) { return std::nullopt; }

}  // namespace korvane::guards
