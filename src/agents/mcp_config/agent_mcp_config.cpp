// Writing, removing and preparing the agent's MCP configuration file.
#include "agents/mcp_config/agent_mcp_config.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "platform/dirs.h"
#include "platform/containment/run_marks.h"
#include "store/state/state.h"

namespace korvane::agent_mcp_config {

namespace fs = std::filesystem;

std::optional<fs::path> agent_config_dir() { return platform::user_private_subdir("agent-config"); }

Result<fs::path> write_mcp_config_file(const fs::path& folder, const records::McpServerEntry& entry) {
  // The folder is checked, not trusted: in one that another user can enter or
  // that is a link, the token would not be the user's alone.
  if (!platform::private_user_dir(folder))
    return fail(std::string(kMcpConfigFailure) + folder.string() + " is not a folder private to the user");
  const std::string text = records::mcp_config_json(records::McpConfig{records::McpServers{entry}});
  // The run's mark in the name tells the next start whose file it is, after a crash.
  auto written = create_private_file(folder, "mcp-" + platform::own_run_mark() + "-", ".json", text);
  if (!written) return fail(std::string(kMcpConfigFailure) + written.error());
  return *written;
}

Result<void> remove_mcp_config_file(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
  if (error) return fail("Failed to remove " + file.string() + ": " + io_error_text(error));
  return {};
}

Result<AgentMcpConfig> prepare_agent_mcp_config(state::AppState& state, agent_tokens::AgentBinding binding,
                                                const fs::path& folder) {
  const auto port = KORVANE_TRY(state.mcp_port());
  const std::string stage = binding.stage.value_or("");
  auto token = KORVANE_TRY(agent_tokens::issue_agent_token(state, std::move(binding)));
  auto file = write_mcp_config_file(folder, records::build_mcp_server_entry(port, stage, token));
  if (!file) {
    agent_tokens::revoke_agent_token(state, token);
    return fail(file.error());
  }
  return AgentMcpConfig{std::move(*file), std::move(token)};
}

Result<void> release_agent_mcp_config(state::AppState& state, const AgentMcpConfig& config) {
  agent_tokens::revoke_agent_token(state, config.token);
  return remove_mcp_config_file(config.file);
}

}  // namespace korvane::agent_mcp_config
