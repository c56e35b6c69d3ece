// The probe and the line of an agent that cannot reach korvane's MCP server.
#include "pty/unreachable_tools_notice.h"

#include <chrono>

#include "frontend_emit/frontend_emit.h"
#include "logging/log.h"
#include "platform/loopback_probe.h"
#include "pty/pty_log.h"
#include "records/terminal_events/terminal_events.h"

namespace korvane::pty {
namespace {

// Loopback refuses at once; the limit only bounds a port that swallows the attempt.
constexpr std::chrono::milliseconds kProbeLimit{1000};

}  // namespace

std::string unreachable_tools_line(std::uint16_t port) {
  return "korvane: this agent cannot reach korvane's tools: nothing accepts connections at 127.0.0.1:" +
         std::to_string(port) + ", where korvane's MCP server should be. It runs without them.\r\n";
}

void announce_when_tools_unreachable(const platform::AppHandlePtr& app, std::string_view session_id,
                                     std::uint16_t port) {
  if (platform::loopback_port_accepts(port, kProbeLimit)) return;
  logging::log_warn(kPtyTarget, "agent started without korvane's tools: the MCP server does not accept connections",
                    {{"session_id", std::string(session_id)}, {"port", port}});
  if (app) emit_json_text_now(app, "pty:output", records::pty_output_event_json(session_id, unreachable_tools_line(port)));
}

}  // namespace korvane::pty
