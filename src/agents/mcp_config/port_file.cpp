// The port file is written in place and private: a repository could commit a
// symbolic link or another kind of file at `.korvane/.mcp-port`, and the token
// must never go through it into a file of the repository's choosing.
#include "agents/mcp_config/port_file.h"

#include "base/atomic_file.h"
#include "base/read_text_file.h"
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

bool keep_port_file(state::AppState& state, const std::filesystem::path& korvane_dir) {
  auto port = state.mcp_port();
  if (!port) return false;
  auto token = state.mcp_token();
  if (!token) return false;
  const std::filesystem::path file = korvane_dir / kPortFileName;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(file, error);
  const bool private_file =
      !error && std::filesystem::is_regular_file(status) &&
      (status.permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) ==
          std::filesystem::perms::none;
  if (private_file && read_text_file(file).value_or(std::string()) == port_file_text(*port, *token)) return false;
  return write_port_file(korvane_dir, *port, *token).has_value();
}

}  // namespace korvane::agent_mcp_config
