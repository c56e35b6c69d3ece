// Analytics preferences live in AppState and in ~/.korvane/preferences.yaml;
// events go to the installed analytics client, and nothing happens without one.
#include "commands/telemetry/telemetry_commands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/reply/command_area_table.h"
#include "services/crash_reporting/frontend_error_report.h"
#include "base/logging/log.h"
#include "platform/dirs.h"
#include "store/preferences/preferences.h"
#include "store/preferences/preferences_json.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

// Handles the front end's analytics settings and events, and its error reports. The dispatcher
// passes a request to the handler that kTelemetry lists for its name. Handlers that change a
// setting go through change_preferences, which updates and saves it, and then announce the saved
// copy to the front end. Preferences and the analytics client sit in AppState behind separate
// locks, and each is held only inside the function that takes it.
constexpr std::string_view kTarget = "korvane_lib::commands::telemetry";
constexpr std::string_view kModeChanged = "korvane:telemetry-mode-changed";

// Returns a copy of the shared pointer, so the lock is released on return and the client stays
// alive while the caller uses it. An empty pointer means that no client is installed; only a
// failed lock is an error.
Result<std::shared_ptr<telemetry::TelemetryClient>> analytics_client(state::AppState& state) {
  auto held = KORVANE_TRY(state.telemetry.lock_or_fail("Failed to lock telemetry: "));
  return *held;
}

// Changes the preferences under their lock and writes them whole while it is
// held, so two changes reach the file in the order they were made.
template <class Change>
Result<Preferences> change_preferences(state::AppState& state, Change&& change) {
  // The guard lives to the end of the function and so covers the change, the save and the copy
  // that is returned.
  auto held = KORVANE_TRY(state.preferences.lock_or_fail("Failed to lock preferences: "));
  change(*held);
  auto folder = platform::user_korvane_dir();
  if (!folder) return fail("Failed to save preferences: no per-user folder");
  KORVANE_TRY(save_preferences(*held, *folder));
  // Callers get a copy, so they can emit the event after the lock is gone and still send exactly
  // what was saved.
  return *held;
}

// Never fails towards the caller: a refused emit is only logged.
void emit_telemetry_mode_changed(const platform::AppHandlePtr& app, const Preferences& preferences) {
  auto sent = app->emit_to_all(std::string(kModeChanged), serialize_preferences_json(preferences));
  if (!sent) {
    logging::log_warn(kTarget, "failed to emit korvane:telemetry-mode-changed", {{"error", sent.error()}});
  }
}

// The event follows a successful save; when saving fails, the error is returned and nothing is
// announced.
Result<std::string> telemetry_set_session_recording(const AreaCall& call) {
  bool enabled = KORVANE_TRY(call.arg<bool>("enabled"));
  auto saved = KORVANE_TRY(
      change_preferences(call.state, [&](Preferences& preferences) { preferences.session_recording = enabled; }));
  emit_telemetry_mode_changed(call.app, saved);
  return std::string(kNullAnswer);
}

Result<std::string> telemetry_set_mode(const AreaCall& call) {
  auto mode = KORVANE_TRY(call.arg<std::string>("mode"));
  // Checked before any lock is taken, so an unknown mode changes neither memory nor file. The
  // comparison is exact: "Minimal" is refused.
  if (mode != "standard" && mode != "minimal") return fail("Invalid telemetry mode: " + mode);
  auto saved = KORVANE_TRY(change_preferences(call.state, [&](Preferences& preferences) { preferences.mode = mode; }));
  // The running client is switched at once, without a restart: "minimal" restricts it and
  // "standard" lifts the restriction. Without a client the saved preference is all that changes.
  if (auto client = KORVANE_TRY(analytics_client(call.state))) client->set_restricted(mode == "minimal");
  emit_telemetry_mode_changed(call.app, saved);
  return std::string(kNullAnswer);
}

// Answers with the whole preferences, in the same JSON that the mode-changed event carries, so the
// front end can read both alike.
Result<std::string> telemetry_get_recording_state(const AreaCall& call) {
  auto held = KORVANE_TRY(call.state.preferences.lock_or_fail("Failed to lock preferences: "));
  return serialize_preferences_json(*held);
}

// Here a missing client is an error, unlike in telemetry_set_mode, because there is no id to
// return. The id goes out as JSON text.
Result<std::string> telemetry_get_distinct_id(const AreaCall& call) {
  auto client = KORVANE_TRY(analytics_client(call.state));
  if (!client) return fail("telemetry not initialised");
  return ordered_json_text(client->distinct_id());
}

Result<std::string> telemetry_identify(const AreaCall& call) {
  auto user_id = KORVANE_TRY(call.arg<std::string>("userId"));
  // The traits are read only so that an argument error is still reported; their value is dropped.
  KORVANE_TRY(call.arg<std::optional<nlohmann::json>>("traits"));
  std::cerr << "telemetry_identify called for user_id=" << user_id << " — no-op until auth integration\n";
  return std::string(kNullAnswer);
}

Result<std::string> telemetry_track(const AreaCall& call) {
  auto event = KORVANE_TRY(call.arg<std::string>("eventName"));
  // Properties that are left out reach the capture call as JSON null, not as an empty object.
  auto properties = KORVANE_TRY(call.arg<std::optional<nlohmann::json>>("properties"));
  KORVANE_TRY(analytics_client(call.state));  // a poisoned lock refuses; no client sends nothing
  // The front end's own event: no default properties on this road.
  telemetry::capture_frontend_event(call.state, event, properties.value_or(nullptr));
  return std::string(kNullAnswer);
}

Result<std::string> report_frontend_error(const AreaCall& call) {
  auto error_type = KORVANE_TRY(call.arg<std::string>("errorType"));
  auto message = KORVANE_TRY(call.arg<std::string>("message"));
  auto stack = KORVANE_TRY(call.arg<std::optional<std::string>>("stack"));
  auto component_stack = KORVANE_TRY(call.arg<std::optional<std::string>>("componentStack"));
  // The breadcrumb is added first, so it is already recorded when the report is made.
  telemetry::add_breadcrumb("frontend.error", error_type + ": " + message);
  crash_reporting::report_frontend_error(error_type, message, stack, component_stack);
  return std::string(kNullAnswer);
}

// Ties each command name to its handler. A handler takes the AreaCall and returns JSON text or an
// error; a new command needs a row here to be reached.
constexpr AreaCommand kTelemetry[] = {
    {"telemetry_set_session_recording", telemetry_set_session_recording},
    {"telemetry_set_mode", telemetry_set_mode},
    {"telemetry_get_recording_state", telemetry_get_recording_state},
    {"telemetry_get_distinct_id", telemetry_get_distinct_id},
    {"telemetry_identify", telemetry_identify},
    {"telemetry_track", telemetry_track},
    {"report_frontend_error", report_frontend_error},
};

}  // namespace

bool dispatch_telemetry_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kTelemetry);
}

}  // namespace korvane::commands
