// The identify step. It runs once per process, after the start-up identity
// resolution; whether "$identify" was sent for the builder is kept in the
// identity cache, which the resolution carries over only while the distinct id
// stays the same, so a new id (another login, or the same login from another
// source) is identified again.
#include "services/telemetry/analytics_identity.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "git/identity/identity_cache_write.h"
#include "base/logging/log.h"
#include "store/state/state.h"
#include "services/telemetry/analytics_client.h"
#include "services/telemetry/telemetry_target.h"

namespace korvane::telemetry {

std::optional<std::string> builder_distinct_id(const identity::BuilderIdentity& identity) {
  if (!identity.login || identity.login->empty()) return std::nullopt;
  switch (identity.source) {
    case records::IdentitySource::github: return "github:" + *identity.login;
    case records::IdentitySource::git_config: return "git-config:" + *identity.login;
    case records::IdentitySource::device_id: break;
  }
  return std::nullopt;
}

void identify_builder(AnalyticsClient& client, const identity::BuilderIdentity& identity,
                      const std::filesystem::path& identity_file) {
  auto builder_id = builder_distinct_id(identity);
  if (!builder_id) return;
  const std::string previous = client.switch_distinct_id(*builder_id);
  if (identity.posthog_aliased.value_or(false)) return;
  if (previous == *builder_id) return;
  client.capture_event("$identify", {{"$anon_distinct_id", previous}});
  auto written = identity::update_identity_file(
      identity_file,
      [&builder_id](std::optional<identity::BuilderIdentity> current) -> std::optional<identity::BuilderIdentity> {
        // Nothing to mark (the next start asks again), or another korvane has
        // put another builder there meanwhile, who was not identified.
        if (!current || builder_distinct_id(*current) != builder_id) return std::nullopt;
        current->posthog_aliased = true;
        return current;
      });
  if (!written) {
    logging::log_warn(kTelemetryTarget, "telemetry: failed to persist posthog_aliased flag",
                      {{"error", written.error()}});
  }
}

void telemetry_handle(const platform::AppHandlePtr& app, const identity::BuilderIdentity& identity) {
  auto state = app->state<state::AppState>();
  if (!state) return;
  std::shared_ptr<TelemetryClient> installed;
  {
    auto held = state->telemetry.lock();
    if (held.poisoned()) return;
    installed = *held;
  }
  auto client = std::dynamic_pointer_cast<AnalyticsClient>(installed);
  if (!client) return;
  auto path = identity::identity_file_path();
  if (!path) return;
  (void)app->run_on_worker([client, identity, path = *path] { identify_builder(*client, identity, path); });
}

}  // namespace korvane::telemetry
