// The crash-report service's address (DSN): where envelopes go and the public
// key that authorises them.
//
//   https://<public key>@<host>[:<port>][/<path>]/<project id>
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::crash_reporting {

struct Dsn {
  std::string text;        // the DSN as given, for the envelope header
  std::string scheme;      // "https", or "http" (the transport allows it for loopback only)
  std::string public_key;  // the user part; a secret after a colon is dropped
  std::string host;        // with ":<port>" when one was given
  std::string path;        // between the host and the project id, "" or "/…"
  std::string project_id;  // decimal digits

  // <scheme>://<host><path>/api/<project id>/envelope/
  std::string envelope_url() const;
};

// None when `text` is not a DSN: an empty text, another scheme, no key, no
// host, or a last path segment that is not all digits.
std::optional<Dsn> parse_dsn(std::string_view text);

}  // namespace korvane::crash_reporting
