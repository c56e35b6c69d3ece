// The agent CLI's SessionStart hook: holds the session's first model request
// until the agent's MCP session has listed korvane's tools, or a time limit
// passes. The CLI connects its MCP servers while the hook runs, but sends its
// first request as soon as the hook ends, with only the tools it has by then.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "agents/guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kAwaitAgentToolsWord = "__await-agent-tools";

// How often the marker is looked for, and how long the CLI is given after the
// marker was written: the server writes it while it answers the listing, and the
// CLI counts the server as connected only once it has read the listing, made its
// tools of it and stored them, on the same thread that goes on to the first turn.
// That last step says nothing on the wire, and on a busy machine it takes the CLI
// several hundred milliseconds after the answer is in its socket: with a fifth of
// a second, a 2-core machine under load sent the first turn with the server still
// pending in about one start in forty-five. The grace counts from the marker's own
// time: a marker written that long before the hook looks shows an answer long
// taken in, and ends the wait at once.
inline constexpr std::chrono::milliseconds kAwaitPollInterval{50};
inline constexpr std::chrono::milliseconds kAwaitGrace{1000};
// A larger limit is refused as a bad option: no session is held that long.
inline constexpr std::chrono::milliseconds kAwaitLongestLimit{std::chrono::minutes(10)};

// Claims the call when argument 1 is the word; options "--marker <file>" and
// "--limit-ms <decimal milliseconds>". Waits until the file exists (then what
// is left of the grace), the limit passes, or the file can never be seen (a
// missing or bad option, a path the wait cannot look through); then always
// exit code 0 with nothing written, since the CLI adds a SessionStart hook's
// output to the agent's context.
std::optional<int> run_await_agent_tools(CommandLine args);

// What is left of the grace at `now` for a marker written at `written`: the
// whole grace at most (a clock set back), nothing once it has passed.
std::chrono::milliseconds grace_left(std::chrono::system_clock::time_point written,
                                     std::chrono::system_clock::time_point now);

// The limit option's value: decimal digits only, at most the longest limit.
std::optional<std::chrono::milliseconds> parse_await_limit(std::string_view text);

}  // namespace korvane::guards
