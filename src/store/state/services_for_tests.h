// Changing the services of a state already made, for the tests and the test
// bridge alone: the programs hand theirs in at creation and keep them. Work
// under way keeps the value it took; what starts after the change sees the new one.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::state {

struct ServicesForTests {
  static void replace(AppState& state, app_services::Services next) {
    auto shared = std::make_shared<const app_services::Services>(std::move(next));
    std::lock_guard held(state.services_mutex_);
    state.services_ = std::move(shared);
  }
};

}  // namespace korvane::state
