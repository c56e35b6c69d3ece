// The project root and the review store's lock for the review tools.
#include "mcp/review_tools/review_store_access.h"

#include "mcp/tools/tool_handler.h"
#include "store/state/state.h"

namespace korvane::mcp {

// Opens the store in two steps, first the application state and the project root, then the lock
// that lives in that state; the first failure ends the attempt and is returned as text.
Result<ReviewStoreAccess> review_store_access(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto root = state->current_repo_path();
  if (!root) return fail(root.error());
  return ReviewStoreAccess{std::move(state), std::move(*root)};
}

Result<PoisonableMutex::Guard> lock_review_store(state::AppState& state) {
  PoisonableMutex::Guard guard = state.reviews_store_mutex.lock();
  if (guard.poisoned()) {
    guard.unlock();
    return fail("reviews_store_mutex poisoned: " + std::string(kPoisonedLockText));
  }
  return guard;
}

Result<OpenReviewStore> open_review_store(const platform::AppHandlePtr& app) {
  auto access = KORVANE_TRY(review_store_access(app));
  auto held = KORVANE_TRY(lock_review_store(*access.state));
  // The guard refers to a mutex inside the state. Moving the shared_ptr leaves that object in
  // place, and `held`, declared last, is destroyed first.
  return OpenReviewStore{std::move(access.state), std::move(access.root), std::move(held)};
}

}  // namespace korvane::mcp
