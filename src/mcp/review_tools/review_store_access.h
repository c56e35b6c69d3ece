// What every review tool starts with: the open project's root and, for the
// store's writers, reviews_store_mutex held until the tool returns.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "platform/shell.h"
#include "store/state/poisonable_mutex.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

struct ReviewStoreAccess {
  std::shared_ptr<state::AppState> state;
  std::filesystem::path root;
};

// The state and the project root: "No repository path set. Open a repository first." when none is open.
Result<ReviewStoreAccess> review_store_access(const platform::AppHandlePtr& app);

// reviews_store_mutex, or "reviews_store_mutex poisoned: {}" (released again).
Result<PoisonableMutex::Guard> lock_review_store(state::AppState& state);

// Both: the root, and the store's lock held until the value is destroyed.
struct OpenReviewStore {
  std::shared_ptr<state::AppState> state;
  std::filesystem::path root;
  PoisonableMutex::Guard held;
};
Result<OpenReviewStore> open_review_store(const platform::AppHandlePtr& app);

}  // namespace korvane::mcp
