// The properties every event recorded through `track` carries: tier, audience,
// platform, versions, architecture, cohort week and the first-launch flag.
#pragma once

#include <chrono>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::telemetry {

// The platform text of this build, also in the session's person properties.
inline constexpr std::string_view kAnalyticsPlatform = "linux";

// Adds each default the map does not hold yet; a key the caller set keeps the
// caller's value, whatever it is (null included). `properties` must be an object.
void add_default_event_properties(nlohmann::json& properties, bool first_launch_session,
                                  std::chrono::system_clock::time_point now);

}  // namespace korvane::telemetry
