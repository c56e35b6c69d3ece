// Monitor claims as lock files of the per-user lock folder.
#include "knowledge/extraction_runs/run_monitor_claim.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "knowledge/extraction_runs/extraction_launch.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "store/state/keyed_file_lock.h"
#include "store/state/state.h"

namespace korvane::extraction_runs {

// The claims of this state, by key: the whole answer when there is no lock
// folder, and kept for a probe of this process either way. A claim holds the
// table it is in, since a monitor may outlive the state that started it.
struct ClaimsHere {
  std::mutex mutex;
  std::set<std::string> keys;
};

struct KeptClaims {
  const std::shared_ptr<ClaimsHere> table = std::make_shared<ClaimsHere>();
};

namespace {

namespace fs = std::filesystem;

std::shared_ptr<ClaimsHere> claims_here(state::AppState& state) { return state.kept.get<KeptClaims>().table; }

std::string claim_key(const fs::path& korvane, std::string_view folder, std::string_view session_id) {
  std::error_code error;
  fs::path status = fs::weakly_canonical(korvane / folder / "status.json", error);
  if (error) status = (korvane / folder / "status.json").lexically_normal();
  return status.string() + ".monitor-" + std::string(session_id);
}

std::optional<fs::path> claim_file(const std::string& key) {
  const auto folder = platform::user_lock_dir();
  if (!folder) return std::nullopt;
  return *folder / state::lock_file_name(fs::path(key));
}

}  // namespace

struct RunMonitorClaim::Held {
  std::shared_ptr<ClaimsHere> claims;
  std::string key;
  std::optional<platform::HeldLockFile> file;
  std::once_flag released;
  void release() {
    std::call_once(released, [this] {
      // The file goes first, so a probe that finds no registration here also finds no lock there.
      file.reset();
      std::lock_guard lock(claims->mutex);
      claims->keys.erase(key);
    });
  }
  ~Held() { release(); }
};

void RunMonitorClaim::release() const {
  if (held_) held_->release();
}

Result<RunMonitorClaim> claim_run_monitor(state::AppState& state, const fs::path& korvane, std::string_view folder,
                                          std::string_view session_id) {
  auto held = std::make_shared<RunMonitorClaim::Held>();
  held->claims = claims_here(state);
  held->key = claim_key(korvane, folder, session_id);
  if (const auto file = claim_file(held->key)) {
    auto locked = platform::HeldLockFile::acquire(*file);
    if (!locked) return fail("Failed to claim the run's monitor: " + locked.error());
    held->file.emplace(std::move(*locked));
  }
  std::lock_guard lock(held->claims->mutex);
  held->claims->keys.insert(held->key);
  return RunMonitorClaim(std::move(held));
}

bool run_monitor_alive(state::AppState& state, const fs::path& korvane, std::string_view folder,
                       std::string_view session_id) {
  const std::string key = claim_key(korvane, folder, session_id);
  {
    const auto claims = claims_here(state);
    std::lock_guard lock(claims->mutex);
    if (claims->keys.contains(key)) return true;
  }
  const auto file = claim_file(key);
  if (!file) return false;
  std::error_code error;
  if (!fs::exists(*file, error)) return false;
  // The claim's file exists only while it is held, but a holder that died
  // leaves it: one whose lock can be taken is stale.
  auto probe = platform::FileLock::open(*file, nullptr, 0600);
  if (!probe) return false;
  auto attempt = probe->try_lock_exclusive();
  // A lock that cannot even be tried is taken as held: a run one cannot see is never repaired.
  if (!attempt || *attempt == platform::FileLock::Attempt::held_elsewhere) return true;
  if (probe->still_named_by(*file)) fs::remove(*file, error);
  return false;
}

Result<bool> run_still_watched(state::AppState& state, const fs::path& korvane, std::string_view folder,
                               const std::string& session_id) {
  if (KORVANE_TRY(session_registered(state, session_id))) return true;
  return run_monitor_alive(state, korvane, folder, session_id);
}

}  // namespace korvane::extraction_runs
