// The curator refresh of a project's opening, forwarded to the application's services.
#include "reviews/store/curator_staleness.h"

#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::reviews {

void refresh_curator_staleness(const platform::AppHandlePtr& app) {
  const auto services = state::services_of(app);
  if (services->curator_open_refresh) services->curator_open_refresh(app);
}

}  // namespace korvane::reviews
