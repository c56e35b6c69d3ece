// Event tracking through the installed client, breadcrumbs and the throttle.
#include "services/telemetry/telemetry.h"

#include <map>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/logging/log.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::telemetry {
namespace {

// Looks up the installed client in the app state on each call and passes events on by two roads,
// with the client's default properties or without them. With no client or a poisoned lock, events
// are dropped and the folder is empty. Breadcrumbs go to the log instead, and the throttle needs
// no client, as it keeps its times in the state.
constexpr std::string_view kBreadcrumbTarget = "korvane_lib::breadcrumb";

std::shared_ptr<TelemetryClient> installed_client(state::AppState& state) {
  auto held = state.telemetry.lock();
  if (held.poisoned()) return nullptr;
  // The returned shared_ptr keeps the client alive once the lock is released, so callers capture
  // without holding it.
  return *held;
}

// When each (event, key) was last let through, kept by the state, so two
// states never throttle each other's events.
struct ThrottleTimes {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point> last_allowed;
};

}  // namespace

std::optional<std::filesystem::path> telemetry_user_folder(state::AppState& state) {
  auto client = installed_client(state);
  if (!client) return std::nullopt;
  return client->user_folder();
}

void track(state::AppState& state, std::string_view event, nlohmann::json properties) {
  auto client = installed_client(state);
  if (!client) return;
  // Null, an array or any other non-object becomes an empty object, and the event is still sent.
  if (!properties.is_object()) properties = nlohmann::json::object();
  client->capture(event, properties);
}

void capture_frontend_event(state::AppState& state, std::string_view event, nlohmann::json properties) {
  auto client = installed_client(state);
  if (!client) return;
  if (!properties.is_object()) properties = nlohmann::json::object();
  client->capture_event(event, properties);
}

void add_breadcrumb(std::string_view category, std::string_view message) {
  logging::log_info(kBreadcrumbTarget, message, {{"category", category}});
}

bool telemetry_throttle_allows(state::AppState& state, std::string_view event, std::string_view key,
                               std::chrono::nanoseconds interval) {
  auto& times = state.kept.get<ThrottleTimes>();
  const auto now = state.services()->clock.steady();
  std::lock_guard held(times.mutex);
  // One lookup serves both cases: a new pair is stored with the present time and passes, a known
  // pair keeps its old time for the check below.
  auto [entry, inserted] = times.last_allowed.try_emplace({std::string(event), std::string(key)}, now);
  if (inserted) return true;
  // With an interval of 60 s and calls at 0, 59 and 61 s, the first and third pass. The refused
  // call leaves the stored time alone, so frequent calls cannot put off the next pass.
  if (now - entry->second >= interval) {
    entry->second = now;
    return true;
  }
  return false;
}

}  // namespace korvane::telemetry
