// A https server on 127.0.0.1 with a freshly made self-signed certificate,
// answering every request with "{}": a server no system trusts unless a test
// points OpenSSL's SSL_CERT_FILE at its certificate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvane::updater::testing {

class TlsLoopbackServer {
 public:
  // The certificate names `certified_address` (by default the address it serves on).
  explicit TlsLoopbackServer(const std::string& certified_address = "127.0.0.1");
  ~TlsLoopbackServer();
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  std::string url(const std::string& path) const;  // "https://127.0.0.1:<port><path>"
  int handshakes() const;                          // TLS handshakes that completed
  std::string certificate_pem() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::updater::testing
