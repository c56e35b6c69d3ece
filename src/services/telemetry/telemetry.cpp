// Event tracking through the installed client, breadcrumbs and the throttle.
#include "services/telemetry/telemetry.h"

#include <map>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/logging/log.h"
#include "store/state/state.h"

namespace korvane::telemetry {
namespace {

constexpr std::string_view kBreadcrumbTarget = "korvane_lib::breadcrumb";

std::shared_ptr<TelemetryClient> installed_client(state::AppState& state) {
  auto held = state.telemetry.lock();
  if (held.poisoned()) return nullptr;
  return *held;
}

}  // namespace

std::optional<std::filesystem::path> telemetry_user_folder(state::AppState& state) {
  auto client = installed_client(state);
  if (!client) return std::nullopt;
  return client->user_folder();
}

void track(state::AppState& state, std::string_view event, nlohmann::json properties) {
  auto client = installed_client(state);
  if (!client) return;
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

bool telemetry_throttle_allows(std::string_view event, std::string_view key, std::chrono::nanoseconds interval) {
  using Clock = std::chrono::steady_clock;
  static auto* mutex = new std::mutex;
  static auto* last_allowed = new std::map<std::pair<std::string, std::string>, Clock::time_point>;
  const auto now = Clock::now();
  std::lock_guard held(*mutex);
  auto [entry, inserted] = last_allowed->try_emplace({std::string(event), std::string(key)}, now);
  if (inserted) return true;
  if (now - entry->second >= interval) {
    entry->second = now;
    return true;
  }
  return false;
}

}  // namespace korvane::telemetry
