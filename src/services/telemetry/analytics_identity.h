// Switching analytics from the anonymous device id to the builder's own id
// once the identity is resolved, with one "$identify" per builder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "git/identity/identity_file.h"
#include "platform/shell.h"

namespace korvane::telemetry {

class AnalyticsClient;

// Starts the identify step for the resolved identity in the background; nothing
// without an analytics client or a home folder. Never waits.
void telemetry_handle(const platform::AppHandlePtr& app, const identity::BuilderIdentity& identity);

// "github:<login>" or "git-config:<login>", the login exactly as stored; none
// for a device-id identity or one without a login.
std::optional<std::string> builder_distinct_id(const identity::BuilderIdentity& identity);

// The identify step itself, on the calling thread: the client's distinct id
// switched to the builder's, and unless the identity says it was done already
// (or the id did not change), "$identify" queued and `posthog_aliased` written
// back into the identity cache at `identity_file`.
void identify_builder(AnalyticsClient& client, const identity::BuilderIdentity& identity,
                      const std::filesystem::path& identity_file);

}  // namespace korvane::telemetry
