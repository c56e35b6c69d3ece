// The review curator's staleness refresh run at project open.
#pragma once

#include "platform/shell.h"

namespace korvane::reviews {

// Would refresh the curator's status and re-run it over a stale review map.
// No review curator exists in this build, so there is no map to be stale and
// it does nothing.
void refresh_curator_staleness(const platform::AppHandlePtr& app);

}  // namespace korvane::reviews
