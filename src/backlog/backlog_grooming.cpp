// Seam of backlog grooming until the grooming queue and agent land.
#include "backlog/backlog_grooming.h"

#include <cstdio>

namespace korvane::backlog {

void resume_backlog_grooming(const platform::AppHandlePtr& app) {
  (void)app;
  std::fputs("[backlog groomer] resume: grooming is not available yet\n", stderr);
}

void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id) {
  (void)app;
  std::fprintf(stderr, "[backlog groomer] enqueue %.*s: grooming is not available yet\n",
               static_cast<int>(item_id.size()), item_id.data());
}

}  // namespace korvane::backlog
