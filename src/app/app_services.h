// The services value of the program, built by one function for the desktop
// window and the test bridge alike, so the two run the same launcher, clocks,
// timings and hooks.
#pragma once

#include "store/app_services/services.h"

namespace korvane::app {

// The real agent launcher, the real clocks, the product's timings, and the
// grooming queue, the curator's refresh and the memory consolidation behind
// their hooks.
app_services::Services build_app_services();

}  // namespace korvane::app
