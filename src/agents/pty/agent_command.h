// The command line and environment an agent CLI session is started with: the
// argument list in its fixed order, its length check, and the pseudo-terminal
// command around it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agents/cli/agent_cli.h"
#include "agents/settings/agent_guard_settings.h"
#include "base/result.h"
#include "platform/pty_posix.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::pty {

// A portable cap on the assembled command line (the Windows limit); it stays
// below every Linux limit, where a prompt is one argument of at most 128 KiB.
inline constexpr std::size_t kCommandLineLimit = 32767;

// How long the agent CLI keeps trying korvane's MCP server: as long as the
// first turn is held for its tools. The server is on loopback in this process
// and answers in milliseconds; on a heavily loaded machine the CLI alone takes
// seconds to connect, and a session without korvane's tools is of no use.
inline constexpr int kMcpConnectTimeoutMs = static_cast<int>(agent_settings::kAwaitToolsLimit.count());

struct AgentArgumentInputs {
  const StageSpawnParams& params;
  std::optional<std::string> resume_session_id;  // "--resume <id>" in place of "--session-id"
  std::string claude_session_uuid;               // the new conversation's id without a resume id
  std::filesystem::path system_prompt_file;
  std::optional<std::filesystem::path> mcp_config_file;
  std::optional<std::filesystem::path> settings_file;
};

// In this order: "-p" (print mode), "--resume <id>" or "--session-id <uuid>",
// the prompt (also when empty), "--append-system-prompt-file <file>",
// "--permission-mode <mode>", "--max-turns <n>",
// "--exclude-dynamic-system-prompt-sections", "--model <m>", "--effort <e>",
// "--mcp-config <file>", "--disallowedTools <a,b>" (not for an empty list),
// "--settings <file>"; each optional one only when given.
std::vector<std::string> agent_arguments(const AgentArgumentInputs& inputs);

// The assembled length is the bytes of every argument, one separator between
// them, plus 7; over `limit` it fails with "Cannot start the Claude Code
// session: the assembled command line is <length> characters, over this
// platform's <limit>-character limit. This is caused by an oversized prompt or
// context. Reduce the task size and try again."
Result<void> check_command_line_length(const std::vector<std::string>& arguments,
                                       std::size_t limit = kCommandLineLimit);

// The resolved program with its leading arguments and `arguments`, in `cwd`,
// below normal priority, with CLAUDE_CODE_DISABLE_WORKFLOWS=1,
// MCP_CONNECTION_NONBLOCKING=false, MCP_CONNECT_TIMEOUT_MS=kMcpConnectTimeoutMs
// and, when start-up resolved the context folder (`context_drop_dir`),
// KORVANE_CONTEXT_DIR (all replacing inherited values).
platform::PtyCommand build_agent_command(const agent_cli::ResolvedCli& program, std::vector<std::string> arguments,
                                         const std::filesystem::path& cwd,
                                         const std::optional<std::filesystem::path>& context_drop_dir);

// The diagnostic line of a spawn, without argv or any secret:
// "[spawn_stage_pty] prompt_len=<a> system_prompt_len=<b> permission=<mode>
// max_turns=<n> has_mcp=<true|false> disallowed=<None | Some(["A", "B"])>".
std::string spawn_diagnostic_line(const StageSpawnParams& params);

}  // namespace korvane::pty
