// The grooming entry points, forwarded to the hooks of the application's services.
#include "pipeline/backlog/backlog_grooming.h"

#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::backlog {

void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id) {
  const auto services = state::services_of(app);
  if (services->grooming.enqueue) services->grooming.enqueue(app, item_id);
}

void resume_backlog_grooming(const platform::AppHandlePtr& app) {
  const auto services = state::services_of(app);
  if (services->grooming.resume_after_open) services->grooming.resume_after_open(app);
}

}  // namespace korvane::backlog
