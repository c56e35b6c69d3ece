// Default event properties. The kernel release comes from uname(2): the same
// text `uname -r` prints, without starting a program on every tracked event.
#include "services/telemetry/default_event_properties.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/os_release.h"
#include "services/telemetry/analytics_options.h"
#include "services/telemetry/iso_week.h"

namespace korvane::telemetry {
namespace {

constexpr std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

}  // namespace

void add_default_event_properties(nlohmann::json& properties, bool first_launch_session,
                                  std::chrono::system_clock::time_point now) {
  const std::pair<const char*, nlohmann::json> defaults[] = {
      {"tier", "solo"},
      {"audience", "b2c"},
      {"platform", kAnalyticsPlatform},
      {"app_version", analytics_library_version()},
      {"os_version", platform::os_release().value_or("unknown")},
      {"arch", build_architecture()},
      {"cohort_week", iso_week_text(now)},
      {"is_first_launch_session", first_launch_session},
  };
  for (const auto& [key, value] : defaults) {
    if (!properties.contains(key)) properties[key] = value;
  }
}

}  // namespace korvane::telemetry
