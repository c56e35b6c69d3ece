// What one MCP server lets its clients hold: connections and streams under the
// process's descriptor limit, and how long a connection may stay silent or a
// posted request may wait for room on its session's stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace korvane::mcp {

struct ServerLimits {
  // From a connection's first byte (or its acceptance) to the end of a
  // request's header, and again for its body.
  std::chrono::milliseconds header_timeout{5000};
  // Between two requests on one connection. Well above the four seconds after
  // which Node's fetch drops an idle connection itself, so that a client
  // rarely posts on a connection the server is closing.
  std::chrono::milliseconds idle_timeout{30000};
  // How long a POST waits for room among its session's answers before it is
  // refused; waiting for ever would let a client that never reads its stream
  // hold a connection for ever.
  std::chrono::milliseconds answer_wait{10000};
  // Open connections, streams included, and open streams; 0 derives them from
  // the descriptor limit.
  std::size_t max_connections = 0;
  std::size_t max_streams = 0;
  // Streams opened without a valid token, apart from the others; 0 derives it.
  std::size_t max_tokenless_streams = 0;
  // A stream without a valid token that has carried no answer for this long
  // gives way to a newcomer when every tokenless place is taken: such a stream
  // can only read, and an idle one only holds a place.
  std::chrono::milliseconds tokenless_stream_idle{30000};
};

// Caps left at 0 derived from `descriptors` (the soft RLIMIT_NOFILE): half of
// them, at least 256, stay for the application's own files, processes and
// terminals; connections get the rest up to 1024, streams half of those, so
// that streams can never take every connection their posts need, and streams
// without a token a sixteenth of the streams, from 1 to 32.
ServerLimits with_derived_caps(ServerLimits limits, std::size_t descriptors);

// Raises the soft descriptor limit towards the hard one, to at most 65536 (a
// second call changes nothing), and returns the soft limit now in force.
std::size_t raise_descriptor_limit();

inline constexpr std::string_view kTooManyConnections = "Too many connections";
inline constexpr std::string_view kTooManyStreams = "Too many open streams";
inline constexpr std::string_view kTooManyWaitingAnswers = "Too many answers waiting on this session's stream";

}  // namespace korvane::mcp
