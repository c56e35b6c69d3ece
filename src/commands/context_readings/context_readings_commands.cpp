// The stored readings are copied under their lock and written after it is released,
// so the gauge's watcher waits for one copy at most.
#include "commands/context_readings/context_readings_commands.h"

#include <map>
#include <string>

#include "agents/sessions/context_reading_json.h"
#include "commands/reply/command_area_table.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

Result<std::string> list_context_readings(const AreaCall& call) {
  std::map<std::string, context_gauge::ContextReading> copy;
  {
    auto readings = KORVANE_TRY(call.state.context_readings.lock_or_fail("context_readings mutex poisoned: "));
    copy = *readings;
  }
  return agent_sessions::context_readings_json(copy);
}

constexpr AreaCommand kContextReadings[] = {
    {"list_context_readings", list_context_readings},
};

}  // namespace

bool dispatch_context_readings_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                       platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kContextReadings);
}

}  // namespace korvane::commands
