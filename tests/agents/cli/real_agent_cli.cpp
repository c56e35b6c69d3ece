// The installed CLI, its seeded home and its environment.
#include "real_agent_cli.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "model_service.h"
#include "support/build_paths.h"

namespace korvane::support {

namespace fs = std::filesystem;

// A pin that names a folder without an installed CLI gives nullopt too, with no fallback to `cli`,
// so the fixtures skip rather than test another CLI.
std::optional<fs::path> installed_agent_cli() {
  const char* pin = std::getenv("KORVANE_AGENT_CLI_PIN");
  // A pin set to the empty string counts as unset.
  const std::string folder = pin != nullptr && *pin != '\0' ? pin : "cli";
  const fs::path cli = fs::path(source_dir()) / "tests" / "agents" / folder / "node_modules" / ".bin" / "claude";
  std::error_code error;
  // The check follows symlinks, so a dangling link counts as not installed; with the error code, a
  // failed lookup reads as false instead of throwing.
  if (!fs::is_regular_file(cli, error)) return std::nullopt;
  return cli;
}

Result<void> seed_agent_cli_home(const fs::path& home, const std::vector<fs::path>& working_dirs) {
  const std::string key(kAgentCliApiKey);
  // Starts as an object so that an empty folder list is written as {} and not null.
  nlohmann::json projects = nlohmann::json::object();
  for (const auto& folder : working_dirs) projects[folder.string()] = {{"hasTrustDialogAccepted", true}};
  // The length test keeps the unsigned subtraction from wrapping: the 19-character key starts at 0
  // and stays whole, while a 24-character one would start at 4.
  const nlohmann::json seeded = {
      {"hasCompletedOnboarding", true},
      {"bypassPermissionsModeAccepted", true},
      {"customApiKeyResponses",
       {{"approved", {key.substr(key.size() > 20 ? key.size() - 20 : 0)}}, {"rejected", nlohmann::json::array()}}},
      {"projects", projects},
  };
  // Nothing is read back first, so a later call for the same home must name every folder again.
  return write_file_atomic(home / ".claude.json", seeded.dump(2), kPrivateFileMode);
}

Result<void> seed_agent_cli_home(const fs::path& home, const fs::path& working_dir) {
  // The spelled-out vector type picks the other overload; a bare {working_dir} would match this
  // one again and recurse without end.
  return seed_agent_cli_home(home, std::vector<fs::path>{working_dir});
}

// Starts nothing itself: the fixtures take only env_set and env_remove from the result and apply
// them to their own process, which the CLI then inherits.
platform::ProcessCommand agent_cli_command(const fs::path& cli, const model_service::ModelService& model,
                                           const AgentCliRun& run) {
  platform::ProcessCommand command{.program = cli.string(), .args = run.args};
  command.working_dir = run.working_dir;
  command.time_limit = run.time_limit;
  // HOME and the key must match what seed_agent_cli_home wrote, or the CLI would not find its
  // answers there and could stop to ask.
  command.env_set = {
      {"HOME", run.home.string()},
      {"ANTHROPIC_BASE_URL", model.base_url()},
      {"ANTHROPIC_API_KEY", std::string(kAgentCliApiKey)},
      {"DISABLE_TELEMETRY", "1"},
      {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
      {"ENABLE_TOOL_SEARCH", "false"},
      {"IS_SANDBOX", "1"},
      {"NO_PROXY", "127.0.0.1,localhost"},
      {"no_proxy", "127.0.0.1,localhost"},
  };
  // Anything of the builder's own that would send the CLI to another service,
  // another account or another configuration folder.
  command.env_remove = {"ANTHROPIC_AUTH_TOKEN",
                        "ANTHROPIC_MODEL",
                        "ANTHROPIC_CUSTOM_HEADERS",
                        "ANTHROPIC_SMALL_FAST_MODEL",
                        "ANTHROPIC_DEFAULT_HAIKU_MODEL",
                        "ANTHROPIC_DEFAULT_SONNET_MODEL",
                        "ANTHROPIC_DEFAULT_OPUS_MODEL",
                        "CLAUDE_CODE_OAUTH_TOKEN",
                        "CLAUDE_CONFIG_DIR",
                        "CLAUDECODE",
                        "CLAUDE_CODE_ENTRYPOINT",
                        "CLAUDE_CODE_USE_BEDROCK",
                        "CLAUDE_CODE_USE_VERTEX",
                        "XDG_CONFIG_HOME",
                        "HTTP_PROXY",
                        "HTTPS_PROXY",
                        "http_proxy",
                        "https_proxy",
                        "ALL_PROXY",
                        "all_proxy"};
  // No name is in both lists, so a caller may apply them in either order.
  return command;
}

}  // namespace korvane::support
