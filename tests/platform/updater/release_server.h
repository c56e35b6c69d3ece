// ReleaseServer: a small HTTP server on 127.0.0.1 for the updater's tests,
// answering each path from a table the test fills and recording what was asked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::updater::testing {

struct Route {
  unsigned status = 200;
  std::string body;
  std::string location;  // for redirects
  bool stall = false;    // read the request, then never answer
};

class ReleaseServer {
 public:
  ReleaseServer();
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  void serve(const std::string& path, Route route);
  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port><path>"
  std::vector<std::string> requested() const;      // the paths asked for, in order

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::updater::testing
