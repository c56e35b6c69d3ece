// The probe and the line of an agent that cannot reach korvane's MCP server.
#include "agents/pty/unreachable_tools_notice.h"

#include <chrono>

#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "agents/tokens/tools_listed_marker.h"
#include "platform/loopback_probe.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/run_history.h"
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

void announce_when_tools_unreachable(const platform::AppHandlePtr& app, PtySession& session, std::uint16_t port,
                                     const std::optional<std::filesystem::path>& tools_listed_marker) {
  if (platform::loopback_port_accepts(port, kProbeLimit)) return;
  logging::log_warn(kPtyTarget, "agent started without korvane's tools: the MCP server does not accept connections",
                    {{"session_id", session.session_id()}, {"port", port}});
  if (tools_listed_marker) agent_tokens::ToolsListedMarker(*tools_listed_marker).mark();
  const std::string line = unreachable_tools_line(port);
  if (session.run_history()) session.run_history()->append(line);
  if (app) emit_json_text_now(app, "pty:output", records::pty_output_event_json(session.session_id(), line));
}

}  // namespace korvane::pty
