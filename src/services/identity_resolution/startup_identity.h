// The builder identity of this start: the cached one while it is at most a day
// old, else resolved anew (gh, then the global git configuration, then the local
// default) and written to the cache; then announced once.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "git/identity/identity_file.h"
#include "git/worktree/git_time_limits.h"
#include "platform/shell.h"

namespace korvane::identity_resolution {

// How long a cached identity is reused without asking gh or git.
inline constexpr std::chrono::hours kIdentityCacheLifetime{24};

// How long start-up waits for `gh api user`, which reaches the network; nobody
// waits on this task, so the limit is only there so a hung gh cannot stay for ever.
inline constexpr std::chrono::seconds kStartupGhTimeLimit{30};

// The identity to announce, the cache at `cache_path` reused or refreshed as of
// `now`. Without a path (no home folder) the local default, with a warning,
// nothing run and nothing written. A cache write that fails is logged ("identity:
// failed to persist cache") and the resolved identity is still given.
identity::BuilderIdentity settle_startup_identity(const std::optional<std::filesystem::path>& cache_path,
                                                  std::chrono::system_clock::time_point now,
                                                  const worktree::GitTimeLimits& limits);

// The alias flag a re-resolved identity keeps: the older identity's, when there is
// one, the new source is not device_id, and source and login are both unchanged
// (the analytics distinct id is then the same, so no new "$identify" is due).
std::optional<bool> carried_alias_flag(const std::optional<identity::BuilderIdentity>& older,
                                       const identity::BuilderIdentity& resolved);

// Emits korvane:identity-resolved with the identity's front-end form straight
// through the handle (a failed emit is ignored), makes it the crash reporter's
// user and hands it to the analytics identify step.
void announce_identity(const platform::AppHandlePtr& app, const identity::BuilderIdentity& identity);

// The start-up task: settle_startup_identity of the cache path now, then
// announce_identity. Run once per start on a worker; never fails.
void resolve_identity_at_startup(const platform::AppHandlePtr& app);

}  // namespace korvane::identity_resolution
