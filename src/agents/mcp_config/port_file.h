// `.korvane/.mcp-port`: the MCP server's port and bearer token for agents of
// the project. It holds a secret, so it is private to the user from creation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::agent_mcp_config {

inline constexpr std::string_view kPortFileName = ".mcp-port";

// "<port>\n<token>", no final line break.
std::string port_file_text(std::uint16_t port, std::string_view token);

// Writes the port file into `korvane_dir` with mode 0600, in place; refuses a
// symbolic link or anything else than a regular file there.
Result<void> write_port_file(const std::filesystem::path& korvane_dir, std::uint16_t port, std::string_view token);

// Writes the running server's port and token; nothing when either is not
// known (no server yet) or the write fails. Never logs the token.
void write_port_file_if_server(state::AppState& state, const std::filesystem::path& korvane_dir);

// Rewrites the port file from the running server when it no longer holds the
// server's port and token, is gone, or others may read it (a collaborator's
// force-added copy that a hand pull checked out, a deletion). Nothing when no
// server runs or the file is as it should be. Answers whether it wrote.
bool keep_port_file(state::AppState& state, const std::filesystem::path& korvane_dir);

}  // namespace korvane::agent_mcp_config
