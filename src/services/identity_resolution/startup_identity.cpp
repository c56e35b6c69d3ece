// The start-up resolution of the builder identity and its announcement.
#include "services/identity_resolution/startup_identity.h"

#include <string>
#include <string_view>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "services/crash_reporting/crash_user.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "git/identity/builder_sources.h"
#include "git/identity/identity_cache_write.h"
#include "git/identity/identity_view.h"
#include "base/logging/log.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "services/telemetry/analytics_identity.h"

namespace korvane::identity_resolution {
namespace {

using identity::BuilderIdentity;
using records::IdentitySource;

// Start-up settles on one identity first and only then tells the front end, the crash reporter and
// the analytics about it, so all three get the same value. Settling prefers a fresh cache file;
// otherwise it tries the sources in turn and writes the result back. The alias flag is the one
// piece of the older identity that can survive a new resolution. Failures along the way lead to a
// fallback or a warning and do not stop the announcement.
constexpr std::string_view kIdentityResolvedEvent = "korvane:identity-resolved";

// A time ahead of `now` (a clock set back) counts as fresh too.
bool still_fresh(const BuilderIdentity& cached, std::chrono::system_clock::time_point now) {
  // A cached time that cannot be parsed counts as stale, so the identity is resolved again.
  auto resolved = parse_rfc3339(cached.resolved_at);
  if (!resolved) return false;
  // Exactly 24 hours old is still fresh; one second more is not.
  return now - *resolved <= kIdentityCacheLifetime;
}

// The global git user: the name as login and display name, else the e-mail shown.
std::optional<BuilderIdentity> global_git_builder(const worktree::GitTimeLimits& limits) {
  auto name = identity::read_global_git_identity("user.name", limits);
  auto email = identity::read_global_git_identity("user.email", limits);
  // One of the two is enough. This check is also what makes reading *email below valid when there
  // is no name: with only an e-mail the login stays empty and the e-mail is displayed.
  if (!name && !email) return std::nullopt;
  return BuilderIdentity{.source = IdentitySource::git_config,
                         .login = name,
                         .display_name = name ? *name : *email,
                         .email = email,
                         .resolved_at = now_rfc3339_z()};
}

BuilderIdentity resolve_anew(const worktree::GitTimeLimits& limits) {
  // The order is the precedence: a later source is asked only when the one before gave nothing,
  // and the local default ends the chain with a value in every case.
  if (auto user = identity::fetch_github_user(kStartupGhTimeLimit)) return std::move(*user);
  if (auto git = global_git_builder(limits)) return std::move(*git);
  return identity::local_builder_identity();
}

}  // namespace

std::optional<bool> carried_alias_flag(const std::optional<BuilderIdentity>& older, const BuilderIdentity& resolved) {
  if (!older || resolved.source == IdentitySource::device_id) return std::nullopt;
  if (older->source != resolved.source || older->login != resolved.login) return std::nullopt;
  return older->posthog_aliased;
}

BuilderIdentity settle_startup_identity(const std::optional<std::filesystem::path>& cache_path,
                                        std::chrono::system_clock::time_point now,
                                        const worktree::GitTimeLimits& limits) {
  if (!cache_path) {
    logging::log_warn(identity::kIdentityLogTarget, "identity: HOME not set; using in-memory device-id fallback");
    return identity::local_builder_identity();
  }
  const auto cached = identity::read_identity_file(*cache_path);
  // Returned without a write, so reuse does not renew resolved_at and the lifetime keeps running
  // from the last real resolution.
  if (cached && still_fresh(*cached, now)) return *cached;

  BuilderIdentity resolved = resolve_anew(limits);
  // Set from the first read as well, so the returned identity has its flag even if the update
  // below does not reach the callback.
  resolved.posthog_aliased = carried_alias_flag(cached, resolved);
  // gh may have taken long: under the cache's lock the flag is taken from what
  // the file holds now, in case another korvane wrote it meanwhile.
  auto written = identity::update_identity_file(*cache_path, [&](std::optional<BuilderIdentity> current) {
    // This replaces the earlier flag and may clear it, for example when the file now holds another
    // login. The capture is by reference, so the returned identity carries the same flag as the
    // one handed over for writing.
    resolved.posthog_aliased = carried_alias_flag(current, resolved);
    return std::optional<BuilderIdentity>(resolved);
  });
  if (!written) {
    logging::log_warn(identity::kIdentityLogTarget, "identity: failed to persist cache", {{"error", written.error()}});
  }
  return resolved;
}

void announce_identity(const platform::AppHandlePtr& app, const BuilderIdentity& identity) {
  emit_json_text_now(app, std::string(kIdentityResolvedEvent), identity::identity_view_json(identity));
  crash_reporting::set_crash_reporter_user(crash_reporting::crash_reporter_user(identity));
  telemetry::telemetry_handle(app, identity);
}

void resolve_identity_at_startup(const platform::AppHandlePtr& app) {
  // Blocks while gh or git runs, so it belongs on a worker. The time is taken before that wait, so
  // the cache's age is judged as of the start of the task.
  announce_identity(app, settle_startup_identity(identity::identity_file_path(), std::chrono::system_clock::now(),
                                                 state::services_of(app)->git_time_limits));
}

}  // namespace korvane::identity_resolution
