// One HTTP connection of the MCP server: requests one after another (keep-alive),
// each checked for Host and Origin, authenticated, and routed to /health, /sse
// or /messages. A GET /sse turns the connection into that client's stream. A
// connection that stays silent too long, before a header or between requests,
// is closed.
#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/server/occupancy.h"

namespace korvane::mcp {

struct ServerCore;

// `socket` runs on a strand of its own; `ticket` is its place among the
// server's connections, held by its stream when it becomes one.
void serve_connection(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket, Occupancy::Ticket ticket);

}  // namespace korvane::mcp
