// The sources that name the builder: the GitHub user as `gh` reports it, the
// global git configuration, and the local default when neither does.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "git/identity/identity_file.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::identity {

// Source device_id, display name "Local builder", nothing else, resolved now.
BuilderIdentity local_builder_identity();

// The identity of `gh api user --jq "{login, name, email, avatar_url}"` output
// (raw bytes): none unless it is UTF-8 holding, within white space, one JSON
// object whose "login" is a non-empty string. The login is kept as given; name,
// email and avatar_url only when non-empty strings; the display name is the
// name, else the login. Resolved at `resolved_at`.
std::optional<BuilderIdentity> github_user_from_output(std::string_view output, std::string_view resolved_at);

// Runs `gh api user` (no shell, no prompt, no terminal). None when gh cannot
// start, fails (signed out), prints nothing usable or outlives `time_limit`,
// whose passing kills gh's whole process group and reaps gh.
std::optional<BuilderIdentity> fetch_github_user(std::chrono::milliseconds time_limit);

// `git config --global <key>` ("user.name" or "user.email"), trimmed; none when
// git cannot start, the key is unset, or the value is blank or not UTF-8.
std::optional<std::string> read_global_git_identity(std::string_view key, const worktree::GitTimeLimits& limits);

}  // namespace korvane::identity
