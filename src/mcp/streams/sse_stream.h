// A client's event stream once its header is sent: the endpoint event first,
// then every queued answer as a "message" event, keep-alive comments while it
// is idle, and its end when the client goes away.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/streams/client_sessions.h"
#include "mcp/server/occupancy.h"

namespace korvane::mcp {

struct ServerCore;

// `socket` runs on a strand of its own. The session is registered already; the
// stream removes it when it ends, and gives its tickets (its place among the
// connections and among the streams) back then. With `idle_limit`, the stream
// joins the core's idle tokenless streams once that long has passed without an
// answer written to it, and leaves them at its next answer.
void run_sse_stream(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket, std::string session_id,
                    const McpClientSession& session, Occupancy::Ticket connection, Occupancy::Ticket stream,
                    std::optional<std::chrono::milliseconds> idle_limit = std::nullopt);

}  // namespace korvane::mcp
