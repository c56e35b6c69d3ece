// A https server on 127.0.0.1 with a freshly made self-signed certificate for
// 127.0.0.1, answering every request with "{}": a server no system trusts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvane::updater::testing {

class TlsLoopbackServer {
 public:
  TlsLoopbackServer();
  ~TlsLoopbackServer();
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  std::string url(const std::string& path) const;  // "https://127.0.0.1:<port><path>"
  int handshakes() const;                            // TLS handshakes that completed

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::updater::testing
