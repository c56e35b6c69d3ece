// The installed curator refresh of a project's opening.
#include "reviews/store/curator_staleness.h"

#include <atomic>

namespace korvane::reviews {
namespace {

std::atomic<CuratorOpenRefresh> installed_curator_refresh{nullptr};

}  // namespace

void install_curator_open_refresh(CuratorOpenRefresh refresh) { installed_curator_refresh.store(refresh); }

void refresh_curator_staleness(const platform::AppHandlePtr& app) {
  if (const CuratorOpenRefresh refresh = installed_curator_refresh.load()) refresh(app);
}

}  // namespace korvane::reviews
