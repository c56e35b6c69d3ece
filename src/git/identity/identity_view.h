// The identity as the front end sees it (the answer of get_builder_identity and
// the payload of korvane:identity-resolved): source spelled with hyphens, camelCase
// keys, absent values as null, the time in UTC with the offset "+00:00".
#pragma once

#include <string>

#include "git/identity/identity_file.h"

namespace korvane::identity {

// {"source","login","displayName","email","avatarUrl","resolvedAt"} in that order,
// compact; `posthog_aliased` stays private to the cache. A `resolved_at` that is no
// date-time (never in a record read from the cache) is shown as the current time.
std::string identity_view_json(const BuilderIdentity& identity);

}  // namespace korvane::identity
