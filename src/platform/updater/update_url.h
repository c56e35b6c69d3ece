// The addresses the updater may fetch: the shared address rules of the HTTP
// clients (https anywhere, plain http only on a loopback address, so tests can
// serve a release on 127.0.0.1), with the updater's own messages.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/https_client/https_url.h"

namespace korvane::updater {

using UpdateUrl = https_client::Url;
using https_client::is_loopback_literal;

// Reads "https://host[:port]/path?query" or, for 127.0.0.0/8 and ::1 given as
// literal addresses only, "http://...". User info and fragments are refused.
Result<UpdateUrl> parse_update_url(std::string_view url);

// The address `location` (absolute or starting with "/") names, seen from `base`.
Result<UpdateUrl> resolve_redirect(const UpdateUrl& base, std::string_view location);

}  // namespace korvane::updater
