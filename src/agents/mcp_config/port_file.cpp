// The port file is written in place and private: a repository could commit a
// symbolic link or another kind of file at `.korvane/.mcp-port`, and the token
// must never go through it into a file of the repository's choosing.
#include "agents/mcp_config/port_file.h"

#include "base/atomic_file.h"
#include "store/state/state.h"

namespace korvane::agent_mcp_config {

std::string port_file_text(std::uint16_t port, std::string_view token) {
  return std::to_string(port) + "\n" + std::string(token);
}

Result<void> write_port_file(const std::filesystem::path& korvane_dir, std::uint16_t port, std::string_view token) {
  return write_private_file(korvane_dir / kPortFileName, port_file_text(port, token));
}

void write_port_file_if_server(state::AppState& state, const std::filesystem::path& korvane_dir) {
  auto port = state.mcp_port();
  if (!port) return;
  auto token = state.mcp_token();
  if (!token) return;
  [[maybe_unused]] auto written = write_port_file(korvane_dir, *port, *token);
}

}  // namespace korvane::agent_mcp_config
