// The log target of the analytics client's warnings.
#pragma once

#include <string_view>

namespace korvane::telemetry {

inline constexpr std::string_view kTelemetryTarget = "korvane_lib::telemetry";

}  // namespace korvane::telemetry
