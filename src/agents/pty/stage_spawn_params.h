// What an agent session is started with. The record stays with the session so
// that a retry or a recovery can start the same agent again; every field is owned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agents/tokens/agent_binding.h"

namespace korvane::pty {

struct StageSpawnParams {
  std::filesystem::path cwd;  // the agent's working folder
  // The owner: task id for stage agents, chat id, build id, or the caller's id
  // of a utility agent.
  std::string task_id;
  // A pipeline stage, "chat", "build" or a utility label; the owner kind follows from it.
  std::string stage;
  std::string prompt;           // first user message, one positional argument
  std::string system_prompt;    // appended through a private temporary file
  std::string permission_mode;  // "plan", "acceptEdits", "bypassPermissions"
  std::uint32_t max_turns = 200;
  // Present: the agent gets a token bound to this and a private MCP
  // configuration file (`--mcp-config <file>`) for the running server. A
  // retry issues a fresh token with the same binding.
  std::optional<agent_tokens::AgentBinding> mcp_binding;
  std::optional<std::vector<std::string>> disallowed_tools;
  std::uint64_t idle_timeout_secs = 0;  // 0 with max_runtime_secs 0: no watchdog
  std::uint64_t max_runtime_secs = 0;
  bool print_mode = false;  // "-p"
  std::uint32_t max_retries = 0;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::string launch_mode;  // the stage launcher's mode; empty for every other caller
  bool exclude_dynamic_sections = false;
  // What the agent's sessions keep held while one of them, or a retry of one,
  // may still run (a stage agent's claim on its task): every session started
  // with these parameters holds it until its program has ended (a stop keeps
  // it through the program's grace).
  std::shared_ptr<const void> held_while_running;
};

}  // namespace korvane::pty
