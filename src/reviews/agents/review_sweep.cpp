// The stale-running sweep of review runs.
#include "reviews/agents/review_sweep.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "platform/process_values/process_values.h"
#include "reviews/agents/review_finalize.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"

namespace korvane::review_agents {
namespace {

// Settles runs marked running whose agents are not registered here. A first pass under the store
// lock copies the live registry, compares it with the runs file, fails what has no agent and
// collects run ids. A second pass finalises those ids once the lock is released. Locks are taken
// in the order store, then registry.
constexpr std::string_view kSweepTarget = "korvane_lib::review_agents";

using LiveLenses = std::map<std::string, std::set<std::string>>;

// A run this device may settle: its own, or one recorded without an owner.
bool owned_here(const records::Review& run, const std::optional<std::string>& device) {
  // An ownerless run passes even when this device's id is unknown; an owned run needs a known,
  // equal id.
  return !run.owner_device || (device && *run.owner_device == *device);
}

bool leg_open(const records::ReviewLeg& leg) {
  return leg.status == records::ReviewRunStatus::pending || leg.status == records::ReviewRunStatus::running;
}

// Fails what is stale and gives the runs to finalise, in file order.
Result<std::vector<std::string>> fail_stale_runs(state::AppState& state, const std::filesystem::path& root) {
  auto store_held = KORVANE_TRY(state.reviews_store_mutex.lock_or_fail("reviews_store_mutex poisoned: "));
  // Only ids and lens names are copied, so the registry lock is gone before the runs file is read.
  // A run registered with no lenses leaves no entry here.
  LiveLenses live;
  {
    auto registry = KORVANE_TRY(state.active_review_runs.lock_or_fail("active_review_runs poisoned: "));
    for (const auto& [id, lenses] : *registry)
      for (const auto& [lens, session] : lenses) live[id].insert(lens);
  }
  const std::vector<records::Review> runs = KORVANE_TRY(reviews::load_reviews(root));
  const std::optional<std::string> device = local_device_id();
  std::vector<std::string> queued;
  for (const auto& run : runs) {
    if (run.status != records::ReviewRunStatus::running || !owned_here(run, device)) continue;
    const auto entry = live.find(run.id);
    if (run.legs.empty()) {
      // Without legs there is no lens to compare, so a single registered session is enough to keep
      // the run.
      if (entry != live.end()) continue;
      if (auto failed = reviews::transition_review_run(root, run.id, records::ReviewRunStatus::failed); !failed)
        logging::log_warn(kSweepTarget, "Warning: failed to resolve stale review " + run.id + ": " + failed.error());
      queued.push_back(run.id);
      continue;
    }
    std::vector<std::string> dead;
    // With legs a and b running, c completed and only a registered, just b is dead: a has its
    // agent and c is no longer open.
    for (const auto& leg : run.legs)
      if (leg_open(leg) && (entry == live.end() || !entry->second.contains(leg.lens))) dead.push_back(leg.lens);
    if (dead.empty()) continue;
    for (const auto& lens : dead)
      if (auto failed = reviews::fail_review_leg(root, run.id, lens); !failed)
        logging::log_warn(kSweepTarget, "Warning: failed to resolve stale " + lens + " leg of review " + run.id + ": " +
                                            failed.error());
    // Queued even when a leg's write failed, since that is only logged.
    queued.push_back(run.id);
  }
  return queued;
}

}  // namespace

void sweep_stale_review_runs(const platform::AppHandlePtr& app, state::AppState& state,
                             const std::filesystem::path& root) {
  auto queued = fail_stale_runs(state, root);
  if (!queued) {
    logging::log_warn(kSweepTarget, "Warning: stale-running review sweep failed: " + queued.error());
    return;
  }
  // Finalising takes reviews_store_mutex itself, so it runs after the sweep let go of it.
  for (const auto& id : *queued) finalize_review_run(app, root, id);
}

}  // namespace korvane::review_agents
