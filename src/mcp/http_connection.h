// One HTTP connection of the MCP server: requests one after another (keep-alive),
// each checked for Host and Origin, authenticated, and routed to /health, /sse
// or /messages. A GET /sse turns the connection into that client's stream.
#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

namespace korvane::mcp {

struct ServerCore;

// `socket` runs on a strand of its own.
void serve_connection(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket);

}  // namespace korvane::mcp
