// Seam of backlog grooming until the grooming queue and agent land.
#include "backlog/backlog_grooming.h"

#include <cstdio>

namespace korvane::backlog {

void resume_backlog_grooming(const platform::AppHandlePtr& app) {
  (void)app;
  std::fputs("[backlog groomer] resume: grooming is not available yet\n", stderr);
}

}  // namespace korvane::backlog
