// Event texts of the MCP stream.
#include "mcp/streams/sse_events.h"

namespace korvane::mcp {

// Builds the address a client posts to and wraps payloads as events, either as one string or
// around an answer's separate pieces.
std::string messages_endpoint(std::uint16_t port, std::string_view session_id) {
  return "http://127.0.0.1:" + std::to_string(port) + "/messages?sessionId=" + std::string(session_id);
}

namespace {

constexpr std::string_view kEventLine = "event: ";
constexpr std::string_view kDataLine = "\ndata: ";
constexpr std::string_view kEventEnd = "\n\n";

}  // namespace

std::string sse_event(std::string_view name, std::string_view data) {
  std::string text;
  // The 16 is the fixed text: 7 for "event: ", 7 for the data prefix and 2 for the end.
  text.reserve(name.size() + data.size() + 16);
  text.append(kEventLine).append(name).append(kDataLine).append(data).append(kEventEnd);
  return text;
}

AnswerTextParts sse_message_event(AnswerTextParts answer) {
  std::string head;
  head.reserve(kEventLine.size() + 7 + kDataLine.size() + answer.head.size());
  head.append(kEventLine).append("message").append(kDataLine).append(answer.head);
  answer.head = std::move(head);
  // The end goes on the tail, since the body between may be shared.
  answer.tail.append(kEventEnd);
  return answer;
}

}  // namespace korvane::mcp
