// Product analytics and crash breadcrumbs as the task commands use them. The
// analytics client is installed at start-up; without one (its creation failed,
// or before start-up made it) events are dropped and nothing waits on the network.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::state {
class AppState;
}

namespace korvane::telemetry {

// Queues one event; held in AppState::telemetry.
class TelemetryClient {
 public:
  virtual ~TelemetryClient() = default;
  // Adds the default properties and queues the event; never blocks on the network.
  virtual void capture(std::string_view event, const nlohmann::json& properties) = 0;
  // Queues the event without the default properties: the front end's own
  // events and the session events. A client that adds no defaults of its own
  // records both roads alike.
  virtual void capture_event(std::string_view event, const nlohmann::json& properties) { capture(event, properties); }
  // The per-user folder the client was created with (~/.korvane).
  virtual std::filesystem::path user_folder() const = 0;
  // The anonymous id the client sends its events under.
  virtual std::string distinct_id() const = 0;
  // Restricted ("minimal" mode): only the few application and session events are kept.
  virtual void set_restricted(bool restricted) = 0;
};

// The installed client's per-user folder; none without a client or on a poisoned lock.
std::optional<std::filesystem::path> telemetry_user_folder(state::AppState& state);

// Forwards to the installed client; nothing without one. Never fails or blocks.
void track(state::AppState& state, std::string_view event, nlohmann::json properties);

// The front end's own event: to the installed client without the default
// properties; the members of `properties` when it is an object, else none.
void capture_frontend_event(state::AppState& state, std::string_view event, nlohmann::json properties);

// A crash-report breadcrumb (an INFO event with the category, which the crash
// reporter bridge turns into a breadcrumb). Never fails.
void add_breadcrumb(std::string_view category, std::string_view message);

// True (and the time remembered) when (event, key) is new or was last allowed
// at least `interval` ago on the services' steady clock; each state keeps its own times.
bool telemetry_throttle_allows(state::AppState& state, std::string_view event, std::string_view key,
                               std::chrono::nanoseconds interval);

}  // namespace korvane::telemetry
