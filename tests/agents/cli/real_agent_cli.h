// Running the real agent CLI in tests: where scripts/setup installed it, the
// environment that points it at a scripted model service, and a home folder
// seeded so that it asks nothing on its first start.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process.h"

namespace korvane::model_service {
class ModelService;
}

namespace korvane::support {

// The dummy API key of every run; short enough that its last 20 characters,
// which the CLI keeps as the approved form, are the whole key.
inline constexpr std::string_view kAgentCliApiKey = "sk-korvane-test-key";

// `<source>/tests/agents/cli/node_modules/.bin/claude`, or the same in the folder beside it that
// KORVANE_AGENT_CLI_PIN names (`cli-newest`, the second pin); none when it is not installed.
std::optional<std::filesystem::path> installed_agent_cli();

// Writes `<home>/.claude.json`: onboarding done, the bypass-permissions mode
// accepted, the dummy key approved and `working_dir` trusted.
// As above, with every folder of `working_dirs` trusted.
Result<void> seed_agent_cli_home(const std::filesystem::path& home,
                                 const std::vector<std::filesystem::path>& working_dirs);
Result<void> seed_agent_cli_home(const std::filesystem::path& home, const std::filesystem::path& working_dir);

struct AgentCliRun {
  std::filesystem::path home;         // seeded with seed_agent_cli_home
  std::filesystem::path working_dir;  // the agent's working folder
  std::vector<std::string> args;      // after the program, e.g. {"-p", "…", "--mcp-config", file}
  std::chrono::milliseconds time_limit = std::chrono::minutes(2);
};

// The command for `cli` against `model`: the run's arguments, stdin /dev/null,
// the time limit, and an environment with HOME, ANTHROPIC_BASE_URL, the dummy
// key, no telemetry or other traffic, no deferred tool search, IS_SANDBOX=1
// (the CLI refuses bypassPermissions to root without it; the product never
// sets it), and none of the ambient variables that would point it elsewhere.
platform::ProcessCommand agent_cli_command(const std::filesystem::path& cli, const model_service::ModelService& model,
                                           const AgentCliRun& run);

}  // namespace korvane::support
