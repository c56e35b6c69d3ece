// Fixed application facts and the agent CLI's version, asked of the CLI itself.
#include "commands/app_info/app_info_commands.h"

#include <nlohmann/json.hpp>

#include "agents/cli/agent_cli.h"
#include "commands/app_info/changelog_text.h"
#include "commands/reply/command_area_table.h"

namespace korvane::commands {
namespace {

// Answers questions about the application and the installed agent CLI through a table that pairs
// command names with handlers. The handlers keep no state, and those that report the CLI ask for
// it again on each call. Only greet reads an argument.
Result<std::string> greet(const AreaCall& call) {
  auto name = KORVANE_TRY(call.arg<std::string>("name"));
  return ordered_json_text("Hello, " + name + "! Welcome to korvane.");
}

Result<std::string> get_build_info(const AreaCall&) {
  return ordered_json_text(
      {{"version", kApplicationVersion}, {"buildTimestamp", "2026-07-29T16:23:02Z"}, {"environment", "production"}});
}

Result<std::string> get_engine_version(const AreaCall&) {
  // Without a version line the claudeCode key is still sent, with null as its value.
  auto line = agent_cli::installed_cli_version();
  return ordered_json_text({{"claudeCode", line ? nlohmann::ordered_json(*line) : nlohmann::ordered_json(nullptr)},
                            {"korvane", kApplicationVersion}});
}

Result<std::string> get_changelog(const AreaCall&) { return ordered_json_text(changelog_text()); }

Result<std::string> check_claude_installed(const AreaCall&) {
  // The bare words true and false are already valid JSON, so they need no encoding.
  return std::string(agent_cli::resolve_claude_cli() ? "true" : "false");
}

Result<std::string> check_claude_version(const AreaCall&) {
  return claude_version_check_json(agent_cli::installed_cli_version());
}

constexpr AreaCommand kAppInfo[] = {
    {"greet", greet},
    {"get_build_info", get_build_info},
    {"get_engine_version", get_engine_version},
    {"get_changelog", get_changelog},
    {"check_claude_installed", check_claude_installed},
    {"check_claude_version", check_claude_version},
};

}  // namespace

std::string claude_version_check_json(const std::optional<std::string>& installed) {
  // These defaults stand both when there is no CLI and when its line cannot be parsed; in the
  // second case the raw line is still returned as installed.
  std::string verdict = "unknown";
  bool below_recommended = false;
  if (auto version = installed ? agent_cli::parse_cli_version(*installed) : std::nullopt) {
    // The comparisons are strict, so an installed 2.1.196 is not below the recommended 2.1.196.
    // Both constants are dereferenced unchecked and must stay parseable.
    verdict = *version < *agent_cli::parse_cli_version(agent_cli::kMinimumClaudeVersion) ? "tooOld" : "ok";
    below_recommended = *version < *agent_cli::parse_cli_version(kRecommendedClaudeVersion);
  }
  return ordered_json_text(
      {{"verdict", verdict},
       {"installed", installed ? nlohmann::ordered_json(*installed) : nlohmann::ordered_json(nullptr)},
       {"minimum", agent_cli::kMinimumClaudeVersion},
       {"recommended", kRecommendedClaudeVersion},
       {"belowRecommended", below_recommended}});
}

bool dispatch_app_info_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kAppInfo);
}

}  // namespace korvane::commands
