// Whether the builder is signed in to the agent CLI: a one-turn "ping" in
// print mode, bounded in time and in the output it keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace korvane::agent_cli {

struct ClaudeSigninStatus {
  bool authenticated = false;
  std::string reason;  // "ok", "spawn_failed", "timeout", "unauthenticated", "unknown"
  std::optional<std::string> detail;
};

inline constexpr std::chrono::seconds kSigninProbeLimit{60};
// A CLI that prints without end still leaves a bounded answer behind.
inline constexpr std::size_t kSigninOutputLimit = 1 << 20;

// Runs `claude -p ping --output-format text --max-turns 1` in the folder, with
// no terminal and stdin empty (it can never wait on a prompt), reading both
// streams while it runs. Past `limit` its process group is killed and reaped
// ("timeout"); exit 0 is "ok"; another end is "unauthenticated" when its
// output names a sign-in problem, else "unknown", with the output's tail and how
// it ended. `limit` counts on `clock` (empty: the steady clock), so a test can
// start the count at the event it means rather than at the spawn.
ClaudeSigninStatus probe_claude_signin(const std::filesystem::path& project_folder,
                                       std::chrono::milliseconds limit = kSigninProbeLimit,
                                       platform::LimitClock clock = {});

// The text trimmed; past 400 bytes "…" and its last 400 bytes at most,
// starting on a character boundary.
std::string output_tail(std::string_view text);

// {"authenticated":…,"reason":…,"detail":… or null}, compact.
std::string signin_status_json(const ClaudeSigninStatus& status);

}  // namespace korvane::agent_cli
