// The shared stand-in HTTP service seen as the crash-report service: the DSN
// that points a client at it and the one path its envelopes are posted to.
//
//   standin::StandinHttpServer server;
//   server.script(testing::kEnvelopePath, {.status = 429, .headers = {{"Retry-After", "60"}}});
//   ... point a client at testing::dsn_of(server) ...
//   support::eventually([&] { return server.requests().size() == 1; });
#pragma once

#include <string>
#include <string_view>

#include "platform/https_client/standin_http_server.h"

namespace korvane::crash_reporting::testing {

inline constexpr const char* kPublicKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kProjectId = "4509876543210123";
// Where a client given dsn_of() posts every envelope.
inline const std::string kEnvelopePath = std::string("/api/") + kProjectId + "/envelope/";

// "http://<32 hex>@127.0.0.1:<port>/<16 digits>"
inline std::string dsn_of(const standin::StandinHttpServer& server) {
  constexpr std::string_view scheme = "http://";
  const std::string base = server.base_url();
  return std::string(scheme) + kPublicKey + "@" + base.substr(scheme.size()) + "/" + kProjectId;
}

}  // namespace korvane::crash_reporting::testing
