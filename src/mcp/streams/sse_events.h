// The server-sent-events wire form of the MCP stream: "event:" and "data:"
// lines and an empty line, and the comment that keeps an idle stream alive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

// Compliant parsers skip comments; clients that abort a body silent for 300 s
// (Node's fetch) keep the stream, and with it the answers due on it.
inline constexpr std::string_view kKeepAliveComment = ": keepalive\n\n";

// "http://127.0.0.1:<port>/messages?sessionId=<id>": where the client posts.
std::string messages_endpoint(std::uint16_t port, std::string_view session_id);

// One event; `data` holds no line break (an address, or compact JSON).
std::string sse_event(std::string_view name, std::string_view data);

// The "message" event of one answer, in the answer's pieces: the event's own
// lines join its head and tail, and a shared body stays where it is.
AnswerTextParts sse_message_event(AnswerTextParts answer);

}  // namespace korvane::mcp
