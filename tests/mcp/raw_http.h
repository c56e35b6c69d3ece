// A deliberately plain HTTP/1.1 client for tests of the MCP server: raw bytes
// out, the exact status, headers and body back, and an event-stream reader
// that undoes the chunked framing and splits the stream into its blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::mcp::testing {

using namespace std::chrono_literals;

// A safety limit for reads, so that a broken server fails a test instead of hanging it.
inline constexpr auto kPatience = 10s;

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case, first value kept
  std::string body;
  bool complete = false;  // false when the connection ended or timed out first

  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// "<method> <target> HTTP/1.1", Host 127.0.0.1:<port> unless `headers` has
// one (an empty value leaves it out), the other headers, and the body with its length.
std::string request_text(std::string_view method, std::string_view target, std::uint16_t port,
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         std::string_view body = {});

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  // One response; the body by Content-Length, chunked framing, or up to the end.
  HttpResponse read_response(std::chrono::milliseconds patience = kPatience);
  // Only the status line and headers; what follows stays buffered.
  HttpResponse read_head(std::chrono::milliseconds patience = kPatience);
  enum class Arrival { data, closed, timed_out };
  // Appends what arrives to the buffer.
  Arrival receive(std::chrono::milliseconds patience);
  // receive() gave data.
  bool fill(std::chrono::milliseconds patience) { return receive(patience) == Arrival::data; }
  // True when the server closed the connection within `patience`.
  bool wait_for_close(std::chrono::milliseconds patience = kPatience);
  void close();

  std::string& buffer() { return buffer_; }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// One request on a fresh connection.
HttpResponse http_request(std::uint16_t port, std::string_view raw);

// GET /sse and the stream after it.
// Moves the data of every whole chunk at the start of `raw` to `decoded`;
// true when the last-chunk marker was among them.
bool take_chunks(std::string& raw, std::string& decoded);

class SseClient {
 public:
  SseClient(std::uint16_t port, std::string_view query = {}, std::string_view authorization = {});

  const HttpResponse& head() const { return head_; }
  // The next block of the stream ("event: ...\ndata: ..." or ": keepalive"),
  // without its final empty line; none when nothing came in `patience`.
  std::optional<std::string> next_block(std::chrono::milliseconds patience = kPatience);
  // The next "message" event's data, skipping keep-alive comments.
  std::optional<std::string> next_message(std::chrono::milliseconds patience = kPatience);
  // The id from the endpoint event (read on construction).
  const std::string& session_id() const { return session_id_; }
  const std::string& endpoint_block() const { return endpoint_; }
  void close() { connection_.close(); }

 private:
  RawConnection connection_;
  HttpResponse head_;
  std::string decoded_;
  std::string session_id_;
  std::string endpoint_;
};

// POST /messages?sessionId=<id> with a JSON body on a fresh connection.
HttpResponse post_message(std::uint16_t port, std::string_view session_id, std::string_view body,
                          std::string_view authorization = {});

}  // namespace korvane::mcp::testing
