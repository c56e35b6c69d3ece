// Fixed application facts and the agent CLI's version, asked of the CLI itself.
#include "commands/app_info/app_info_commands.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "commands/reply/command_area_table.h"
#include "platform/exe_finder.h"
#include "platform/process.h"

namespace korvane::commands {
namespace {

// A CLI that hangs on --version must not hold the call for ever.
constexpr std::chrono::seconds kVersionTimeLimit{15};

using Triple = std::array<std::uint64_t, 3>;

// "2.1.98 (Claude Code)" → {2, 1, 98}: the first word, three dot-separated numbers.
std::optional<Triple> parse_version_triple(std::string_view line) {
  std::string_view word = line.substr(0, line.find_first_of(" \t"));
  Triple parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto dot = word.find('.');
    std::string_view number = i < 2 ? word.substr(0, dot) : word;
    if (number.empty() || (i < 2 && dot == std::string_view::npos)) return std::nullopt;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parts[i]);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    if (i < 2) word.remove_prefix(dot + 1);
  }
  return parts;
}

Result<std::string> greet(const AreaCall& call) {
  auto name = KORVANE_TRY(call.arg<std::string>("name"));
  return ordered_json_text("Hello, " + name + "! Welcome to korvane.");
}

Result<std::string> get_build_info(const AreaCall&) {
  return ordered_json_text({{"version", kApplicationVersion},
                  {"buildTimestamp", "2026-07-29T16:23:02Z"},
                  {"environment", "production"}});
}

Result<std::string> get_engine_version(const AreaCall&) {
  auto line = read_claude_cli_version();
  return ordered_json_text({{"claudeCode", line ? nlohmann::ordered_json(*line) : nlohmann::ordered_json(nullptr)},
                  {"korvane", kApplicationVersion}});
}

Result<std::string> check_claude_installed(const AreaCall&) {
  return std::string(platform::find_executable("claude") ? "true" : "false");
}

Result<std::string> check_claude_version(const AreaCall&) { return claude_version_check_json(read_claude_cli_version()); }

constexpr AreaCommand kAppInfo[] = {
    {"greet", greet},
    {"get_build_info", get_build_info},
    {"get_engine_version", get_engine_version},
    {"check_claude_installed", check_claude_installed},
    {"check_claude_version", check_claude_version},
};

}  // namespace

std::optional<std::string> read_claude_cli_version() {
  auto program = platform::find_executable("claude");
  if (!program) return std::nullopt;
  auto ran = platform::run_process({.program = program->string(), .args = {"--version"}, .time_limit = kVersionTimeLimit});
  if (!ran || !ran->success()) return std::nullopt;
  std::string_view out = ran->out;
  std::string line(trim_white_space(out.substr(0, out.find('\n'))));
  if (line.empty()) return std::nullopt;
  return sanitize_utf8(line);
}

std::string claude_version_check_json(const std::optional<std::string>& installed) {
  std::string verdict = "unknown";
  bool below_recommended = false;
  if (auto version = installed ? parse_version_triple(*installed) : std::nullopt) {
    verdict = *version < *parse_version_triple(kMinimumClaudeVersion) ? "tooOld" : "ok";
    below_recommended = *version < *parse_version_triple(kRecommendedClaudeVersion);
  }
  return ordered_json_text({{"verdict", verdict},
                  {"installed", installed ? nlohmann::ordered_json(*installed) : nlohmann::ordered_json(nullptr)},
                  {"minimum", kMinimumClaudeVersion},
                  {"recommended", kRecommendedClaudeVersion},
                  {"belowRecommended", below_recommended}});
}

bool dispatch_app_info_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kAppInfo);
}

}  // namespace korvane::commands
