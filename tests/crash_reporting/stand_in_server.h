// A stand-in for the crash-report service on 127.0.0.1 (an ephemeral port):
// it records every request and answers each route from a script (a status
// with headers, or a hang until released or stopped).
//
//   StandInServer server;
//   server.answer("/api/", {429, {{"Retry-After", "60"}}});
//   ... point a client at server.dsn() ...
//   support::eventually([&] { return server.requests().size() == 1; });
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::crash_reporting::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct ScriptedAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body = "{}";
  // Read the request, then answer nothing until release() or the end.
  bool hang = false;
};

class StandInServer {
 public:
  StandInServer();
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  std::uint16_t port() const;
  // "http://<32 hex>@127.0.0.1:<port>/<16 digits>"
  std::string dsn() const;
  static constexpr const char* kPublicKey = "0123456789abcdef0123456789abcdef";
  static constexpr const char* kProjectId = "4509876543210123";

  // Answers requests whose target begins with `prefix` (the longest prefix
  // wins); unscripted ones get 200.
  void answer(std::string prefix, ScriptedAnswer answer);
  // Lets every hanging request go (its connection closes unanswered).
  void release();

  std::vector<RecordedRequest> requests() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvane::crash_reporting::testing
