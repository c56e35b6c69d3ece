// The MCP configuration file an agent is started with (`--mcp-config <file>`).
// It holds the agent's own bearer token, so it never travels as text on the
// command line, where any local user can read a process's arguments: it is a
// new file of mode 0600 under a random name in a folder private to the user,
// removed when the agent's session ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "agents/tokens/agent_tokens.h"
#include "records/mcp_config/mcp_config.h"

namespace korvane::state {
class AppState;
}

namespace korvane::agent_mcp_config {

// Every failure to hand an agent its configuration begins with this.
inline constexpr std::string_view kMcpConfigFailure = "Failed to serialize MCP config: ";

// `<user korvane folder>/agent-config`, made private (0700) when missing; none
// when no private folder can be had.
std::optional<std::filesystem::path> agent_config_dir();

// Writes the configuration holding `entry` into a new private file in `folder`
// ("mcp-<run mark>-<random>.json", the run mark of platform/containment/run_marks.h) and
// returns the file's path. The folder is made (0700) when missing and must
// then pass platform::private_user_dir (a real folder of the user's, no group
// or other bits).
Result<std::filesystem::path> write_mcp_config_file(const std::filesystem::path& folder,
                                                    const records::McpServerEntry& entry);

// Removes a file written by write_mcp_config_file; one already gone is no error.
Result<void> remove_mcp_config_file(const std::filesystem::path& file);

// What an agent launch holds while its session runs.
struct AgentMcpConfig {
  std::filesystem::path file;  // the value of `--mcp-config`
  std::string token;           // the agent's own token, revoked with the file
};

// Issues the agent a token bound to `binding`, builds its entry for the running
// server (the URL's stage is the binding's) and writes the file into `folder`.
// Fails "MCP server not started" before the server runs; a token whose file
// cannot be written is revoked again.
Result<AgentMcpConfig> prepare_agent_mcp_config(state::AppState& state, agent_tokens::AgentBinding binding,
                                                const std::filesystem::path& folder);

// When the session ends: the file removed and the token revoked. A removal that
// fails is reported; the token is revoked all the same.
Result<void> release_agent_mcp_config(state::AppState& state, const AgentMcpConfig& config);

}  // namespace korvane::agent_mcp_config
