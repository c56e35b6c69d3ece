// The curator's staleness refresh that a project's opening asks for. The
// curator launches agents, which this folder sits below, so the refresh is a
// hook of the services value the state holds (curator::curator_open_refresh).
#pragma once

#include "platform/shell.h"

namespace korvane::reviews {

// Runs the refresh of the application's services on the caller's thread
// (open_project gives it a detached one); nothing when they have none.
void refresh_curator_staleness(const platform::AppHandlePtr& app);

}  // namespace korvane::reviews
