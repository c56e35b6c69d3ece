// Assembling an agent's command line.
#include "agents/pty/agent_command.h"

#include <utility>

namespace korvane::pty {
namespace {

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

// Keeps a missing list ("None") apart from an empty one ("Some([])"), although agent_arguments
// adds no flag for either. Names are quoted as they are, without escaping.
std::string disallowed_debug_form(const std::optional<std::vector<std::string>>& tools) {
  if (!tools) return "None";
  std::string text = "Some([";
  for (std::size_t index = 0; index < tools->size(); ++index) {
    // Goes by index because the text already holds its opening, so a test for empty text, as in
    // joined, would put a comma before the first name.
    if (index > 0) text += ", ";
    text += '"' + (*tools)[index] + '"';
  }
  return text + "])";
}

}  // namespace

// Each flag and each value is an element of its own, so a prompt with spaces or line breaks stays
// one argument and needs no quoting. The program and its leading arguments are not in the list;
// build_agent_command puts them in front.
std::vector<std::string> agent_arguments(const AgentArgumentInputs& inputs) {
  const StageSpawnParams& params = inputs.params;
  std::vector<std::string> args;
  if (params.print_mode) args.emplace_back("-p");
  // A resume id wins: claude_session_uuid is then not read at all.
  if (inputs.resume_session_id) {
    args.emplace_back("--resume");
    args.push_back(*inputs.resume_session_id);
  } else {
    args.emplace_back("--session-id");
    args.push_back(inputs.claude_session_uuid);
  }
  args.push_back(params.prompt);
  args.emplace_back("--append-system-prompt-file");
  args.push_back(inputs.system_prompt_file.string());
  args.emplace_back("--permission-mode");
  args.push_back(params.permission_mode);
  args.emplace_back("--max-turns");
  args.push_back(std::to_string(params.max_turns));
  if (params.exclude_dynamic_sections) args.emplace_back("--exclude-dynamic-system-prompt-sections");
  if (params.model) {
    args.emplace_back("--model");
    args.push_back(*params.model);
  }
  if (params.effort) {
    args.emplace_back("--effort");
    args.push_back(*params.effort);
  }
  if (inputs.mcp_config_file) {
    args.emplace_back("--mcp-config");
    args.push_back(inputs.mcp_config_file->string());
  }
  // An empty list counts as no list; otherwise the flag would be followed by an empty argument.
  if (params.disallowed_tools && !params.disallowed_tools->empty()) {
    args.emplace_back("--disallowedTools");
    args.push_back(joined(*params.disallowed_tools, ","));
  }
  if (inputs.settings_file) {
    args.emplace_back("--settings");
    args.push_back(inputs.settings_file->string());
  }
  return args;
}

// Adds up bytes, not characters, so text outside ASCII counts more than once per letter. For "-p"
// and "hi" the sum is 7 + 2 + (2 + 1) = 12. A length equal to the limit still passes.
Result<void> check_command_line_length(const std::vector<std::string>& arguments, std::size_t limit) {
  std::size_t length = 7;
  // The comparison adds 1 for each argument after the first, which is its separator.
  for (std::size_t index = 0; index < arguments.size(); ++index) length += arguments[index].size() + (index > 0);
  if (length <= limit) return {};
  return fail("Cannot start the Claude Code session: the assembled command line is " + std::to_string(length) +
              " characters, over this platform's " + std::to_string(limit) +
              "-character limit. This is caused by an oversized prompt or context. Reduce the task size and try "
              "again.");
}

// Only assembles the command and starts nothing. The caller, spawn_stage_pty, still sets the
// session mark and the owner on the result before it spawns.
platform::PtyCommand build_agent_command(const agent_cli::ResolvedCli& program, std::vector<std::string> arguments,
                                         const std::filesystem::path& cwd,
                                         const std::optional<std::filesystem::path>& context_drop_dir) {
  platform::PtyCommand command;
  command.program = program.program.string();
  command.args = program.leading_args;
  // The leading arguments must come before the agent's own. The strings are moved out of the
  // by-value parameter, which spares a copy of a prompt that may be large.
  command.args.insert(command.args.end(), std::make_move_iterator(arguments.begin()),
                      std::make_move_iterator(arguments.end()));
  command.working_dir = cwd;
  command.env_set.emplace_back("CLAUDE_CODE_DISABLE_WORKFLOWS", "1");
  // The agent's first turn is only useful with korvane's tools in it: the CLI is
  // asked to hold its start for the MCP connection, whatever the builder's own
  // shell says, where the CLI honours these names.
  command.env_set.emplace_back("MCP_CONNECTION_NONBLOCKING", "false");
  command.env_set.emplace_back("MCP_CONNECT_TIMEOUT_MS", std::to_string(kMcpConnectTimeoutMs));
  if (context_drop_dir) command.env_set.emplace_back("KORVANE_CONTEXT_DIR", context_drop_dir->string());
  command.below_normal_priority = true;
  return command;
}

// Gives the prompts only as byte counts, so their text stays out of the output; the permission
// mode and the tool names appear in full.
std::string spawn_diagnostic_line(const StageSpawnParams& params) {
  return "[spawn_stage_pty] prompt_len=" + std::to_string(params.prompt.size()) +
         " system_prompt_len=" + std::to_string(params.system_prompt.size()) + " permission=" + params.permission_mode +
         " max_turns=" + std::to_string(params.max_turns) + " has_mcp=" + (params.mcp_binding ? "true" : "false") +
         " disallowed=" + disallowed_debug_form(params.disallowed_tools);
}

}  // namespace korvane::pty
