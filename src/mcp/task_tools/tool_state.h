// The application state behind a tool call's handle, for the handlers of this folder.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// The dispatcher refuses calls without a state, so a failure here means a
// handler was called from elsewhere: "Application state is not available".
Result<std::shared_ptr<state::AppState>> tool_app_state(const platform::AppHandlePtr& app);

}  // namespace korvane::mcp
