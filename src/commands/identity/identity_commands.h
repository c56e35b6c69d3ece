// Who the builder is, as the front end asks: get_builder_identity (the cached
// identity or the local stand-in) and resolve_github_identity (the GitHub handle
// of the open project and where it came from).
#pragma once

#include <chrono>

#include "platform/shell.h"

namespace korvane::commands {

// How long resolve_github_identity waits for `gh api user` before it falls back.
inline constexpr std::chrono::seconds kGithubUserTimeLimit{5};

bool dispatch_identity_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply);

}  // namespace korvane::commands
