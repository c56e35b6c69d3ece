// A stand-in HTTP service on 127.0.0.1 (an ephemeral port) for the clients that
// post to outside services: it records every request and answers each path
// from a script the test sets: a status, headers and body; after a delay; held
// until the test lets it go; never (a hang); a closed connection with no answer;
// or a status and headers whose body never ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::standin {

struct StandinAnswer {
  enum class Kind {
    answer,        // the status, headers and body below
    hang,          // read the request, then never answer
    close,         // read the request, then close the connection without a word
    endless_body,  // the status, headers and body below with no length, then never the end
  };
  Kind kind = Kind::answer;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before answering
  bool held = false;                   // wait for release() before answering
};

struct RecordedRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class StandinHttpServer {
 public:
  StandinHttpServer();
  ~StandinHttpServer();
  StandinHttpServer(const StandinHttpServer&) = delete;
  StandinHttpServer& operator=(const StandinHttpServer&) = delete;

  // "http://127.0.0.1:<port>", no final slash.
  std::string base_url() const;

  // The script of a path (the target without its query); unscripted paths get
  // 200 "{}". A held script holds again until the next release().
  void script(const std::string& path, StandinAnswer answer);
  // Lets every held request of the path answer, and those that come later too.
  void release(const std::string& path);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  // Requests read and not answered yet (held, delayed or hanging), and the most at once.
  std::size_t open_requests() const;
  std::size_t most_open_requests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::standin
