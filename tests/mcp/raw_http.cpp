// Blocking sockets with poll(2) for the read limits.
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace korvane::mcp::testing {
namespace {

// Changes only ASCII letters, whatever the locale, and leaves other bytes alone. Header names pass
// through here, so lookups must use lower case.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Parses "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\n" from the buffer's start.
std::optional<HttpResponse> parse_head(std::string& buffer) {
  // Without the blank line the head is still incomplete. The buffer is left untouched so that the
  // caller can read more and try again.
  const auto end = buffer.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  HttpResponse response;
  std::string head = buffer.substr(0, end);
  // The four bytes of the blank line go too, so the buffer now begins with the body.
  buffer.erase(0, end + 4);
  std::size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  // In "HTTP/1.1 200 OK" the code starts at index 9 and has three digits, hence at least 12
  // characters. A shorter line leaves status 0, which read_response() takes as no response.
  if (status_line.size() >= 12) response.status = std::stoi(status_line.substr(9, 3));
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // The last header has no line end after it, so it takes the rest of the head.
    std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const auto colon = line.find(':');
    // Skipping is fine for the loop because line_end has already moved to the next line.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // emplace() does not overwrite, so the first of several equal names is kept.
    response.headers.emplace(lower(line.substr(0, colon)), value);
  }
  return response;
}

}  // namespace

std::string request_text(std::string_view method, std::string_view target, std::uint16_t port,
                         const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string text;
  text.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  bool host_given = false;
  for (const auto& [name, value] : headers) {
    if (lower(name) == "host") {
      host_given = true;
      // host_given is already set, so an empty value sends a request with no Host line at all.
      if (value.empty()) continue;
    }
    text.append(name).append(": ").append(value).append("\r\n");
  }
  if (!host_given) text.append("Host: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
  // A POST states its length even when the body is empty, as "Content-Length: 0"; a GET without a
  // body has no such line.
  if (!body.empty() || method == "POST")
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  text.append("\r\n").append(body);
  return text;
}

RawConnection::RawConnection(std::uint16_t port) {
  // Close-on-exec keeps child processes from inheriting the socket and holding the connection open
  // after close().
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // With -1 here connected() is false, send() does nothing and receive() reports closed, so a
    // failed connection needs no special handling.
    fd_ = -1;
    return;
  }
  // Small writes leave at once instead of waiting to be merged with later ones.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() { close(); }

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close() harmless, such as the destructor's after an explicit one.
  fd_ = -1;
}

void RawConnection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // The kernel may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL turns a
    // write to a closed connection into an error instead of a signal that would end the test
    // program.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // Other errors are not reported here.
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

RawConnection::Arrival RawConnection::receive(std::chrono::milliseconds patience) {
  if (fd_ < 0) return Arrival::closed;
  pollfd polled{fd_, POLLIN, 0};
  // poll() waits forever on a negative timeout, and wait_for_close() can pass one once its
  // deadline is over, so it is raised to 0. A poll error also counts as timed out.
  if (::poll(&polled, 1, static_cast<int>(std::max<long long>(0, patience.count()))) <= 0) return Arrival::timed_out;
  char chunk[65536];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  // Zero is the peer's orderly end and a negative value an error; both count as closed.
  if (got <= 0) return Arrival::closed;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return Arrival::data;
}

bool RawConnection::wait_for_close(std::chrono::milliseconds patience) {
  // One deadline covers all reads, so a server that keeps sending cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    switch (receive(left)) {
      // This continues the outer loop; the data stays in the buffer.
      case Arrival::data: continue;
      case Arrival::closed: return true;
      case Arrival::timed_out: return false;
    }
  }
}

HttpResponse RawConnection::read_head(std::chrono::milliseconds patience) {
  for (;;) {
    // The buffer is tried before the socket, since an earlier read may already have brought in the
    // whole head. The patience applies to each read, not to the total.
    if (auto head = parse_head(buffer_)) return *head;
    if (!fill(patience)) return {};
  }
}

HttpResponse RawConnection::read_response(std::chrono::milliseconds patience) {
  HttpResponse response = read_head(patience);
  if (response.status == 0) return response;
  if (lower(response.header("transfer-encoding")) == "chunked") {
    while (!take_chunks(buffer_, response.body)) {
      // What was decoded so far is returned with complete still false.
      if (!fill(patience)) return response;
    }
  } else if (!response.header("content-length").empty()) {
    const std::size_t length = std::stoul(response.header("content-length"));
    while (buffer_.size() < length) {
      if (!fill(patience)) return response;
    }
    // Only the stated length is taken; bytes beyond it stay buffered for the next read on this
    // connection.
    response.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
  } else {
    while (fill(patience)) {}
    response.body = std::move(buffer_);
    // A moved-from string has no specified content, so it is emptied explicitly.
    buffer_.clear();
  }
  response.complete = true;
  return response;
}

HttpResponse http_request(std::uint16_t port, std::string_view raw) {
  RawConnection connection(port);
  connection.send(raw);
  return connection.read_response();
}

SseClient::SseClient(std::uint16_t port, std::string_view query, std::string_view authorization) : connection_(port) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!authorization.empty()) headers.emplace_back("Authorization", std::string(authorization));
  std::string target = "/sse";
  if (!query.empty()) target.append("?").append(query);
  connection_.send(request_text("GET", target, port, headers));
  head_ = connection_.read_head();
  // The refusal can be read through head(); the endpoint and session id stay empty.
  if (head_.status != 200) return;
  if (auto first = next_block()) {
    endpoint_ = *first;
    const auto id = endpoint_.find("sessionId=");
    // 10 is the length of "sessionId=". The id is the rest of the block, so one ending in
    // "sessionId=abc" gives "abc".
    if (id != std::string::npos) session_id_ = endpoint_.substr(id + 10);
  }
}

bool take_chunks(std::string& raw, std::string& decoded) {
  for (;;) {
    const auto line_end = raw.find("\r\n");
    if (line_end == std::string::npos) return false;
    // The size is hexadecimal and counts only the data. For "5\r\nhello\r\n" line_end is 1 and
    // size 5, so the whole chunk needs 1 + 2 + 5 + 2 = 10 bytes.
    const std::size_t size = std::stoul(raw.substr(0, line_end), nullptr, 16);
    // A partly received chunk stays in `raw` until a later call finds it whole.
    if (raw.size() < line_end + 2 + size + 2) return false;
    decoded.append(raw, line_end + 2, size);
    raw.erase(0, line_end + 2 + size + 2);
    if (size == 0) return true;
  }
}

std::optional<std::string> SseClient::next_block(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Runs before any read, because one read may bring several blocks. A block may also span
    // chunks, so decoded text collects in decoded_.
    take_chunks(connection_.buffer(), decoded_);
    const auto end = decoded_.find("\n\n");
    if (end != std::string::npos) {
      std::string block = decoded_.substr(0, end);
      decoded_.erase(0, end + 2);
      return block;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // An unfinished block stays in decoded_ for the next call.
    if (left.count() <= 0 || !connection_.fill(left)) return std::nullopt;
  }
}

std::optional<std::string> SseClient::next_message(std::chrono::milliseconds patience) {
  for (;;) {
    // Each block gets the full patience again, so keep-alives extend the total wait.
    auto block = next_block(patience);
    if (!block) return std::nullopt;
    constexpr std::string_view kPrefix = "event: message\ndata: ";
    // Blocks with another beginning are dropped, other events included.
    if (block->starts_with(kPrefix)) return block->substr(kPrefix.size());
  }
}

HttpResponse post_message(std::uint16_t port, std::string_view session_id, std::string_view body,
                          std::string_view authorization) {
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
  if (!authorization.empty()) headers.emplace_back("Authorization", std::string(authorization));
  return http_request(port,
                      request_text("POST", "/messages?sessionId=" + std::string(session_id), port, headers, body));
}

}  // namespace korvane::mcp::testing
