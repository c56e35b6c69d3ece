// Storing the worktree assets a completed profile run leaves detectable into
// config.yaml, once: a list already there (even an empty one) is the builder's.
#include <optional>
#include <utility>

#include "store/config/config_file.h"
#include "store/config/config_update.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/worktree_assets.h"

namespace korvane::extraction_runs {
namespace {

constexpr std::string_view kWorktreeAssetsConfigTarget = "korvane_lib::project_profile";

// The change's answer when another writer stored a list between the first look and the lock.
constexpr std::string_view kWorktreeAssetsAlreadyHeld = "worktree assets already held";

}  // namespace

bool detect_and_store_worktree_assets(const std::filesystem::path& korvane, const std::filesystem::path& root,
                                      const worktree::GitTimeLimits& limits) {
  if (config::stored_worktree_assets(korvane)) return false;
  std::vector<std::string> detected = project_knowledge::detect_worktree_assets(root, limits);
  if (detected.empty()) return false;
  // The detection runs git: done before the lock, and the list looked at again under it.
  auto stored = config::update_config_file(korvane, [&](config::KorvaneConfig& config) -> Result<void> {
    if (!config.defaults) config.defaults = config::default_defaults_config();
    if (config.defaults->worktree_assets) return fail(std::string(kWorktreeAssetsAlreadyHeld));
    config.defaults->worktree_assets = std::move(detected);
    return {};
  });
  if (!stored) {
    if (stored.error() != kWorktreeAssetsAlreadyHeld)
      logging::log_warn(kWorktreeAssetsConfigTarget,
                        "Warning: failed to write worktree_assets into config: " + stored.error());
    return false;
  }
  return true;
}

}  // namespace korvane::extraction_runs
