// The curator's staleness refresh that a project's opening asks for. The
// curator launches agents, which this folder sits below, so the refresh is
// installed from above at start-up (curator::install_curator_open_refresh).
#pragma once

#include "platform/shell.h"

namespace korvane::reviews {

using CuratorOpenRefresh = void (*)(const platform::AppHandlePtr& app);

// Replaces the refresh in force; null installs none.
void install_curator_open_refresh(CuratorOpenRefresh refresh);

// Runs the installed refresh on the caller's thread (open_project gives it a
// detached one); nothing while none is installed.
void refresh_curator_staleness(const platform::AppHandlePtr& app);

}  // namespace korvane::reviews
