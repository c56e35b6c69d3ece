// The sign-in probe of the agent CLI.
#include "agents/cli/signin_probe.h"

#include <array>

#include <nlohmann/json.hpp>

#include "agents/cli/agent_cli.h"
#include "base/ascii_case.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "platform/process_tail.h"

namespace korvane::agent_cli {
namespace {

constexpr std::size_t kTailBytes = 400;

constexpr std::array<std::string_view, 9> kSigninProblems = {"invalid api key",   "please run",     "sign in",
                                                             "not authenticated", "unauthorized",   "no api key",
                                                             "login required",    "authentication", "401"};

bool names_signin_problem(std::string_view combined) {
  const std::string lower = ascii_lower(combined);
  for (std::string_view problem : kSigninProblems) {
    if (lower.find(problem) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string output_tail(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() <= kTailBytes) return std::string(trimmed);
  return "\u2026" + std::string(tail_bytes_at_boundary(trimmed, kTailBytes));
}

ClaudeSigninStatus probe_claude_signin(const std::filesystem::path& project_folder, std::chrono::milliseconds limit,
                                       platform::LimitClock clock) {
  auto cli = resolve_claude_cli();
  if (!cli) return {false, "spawn_failed", "claude was not found on PATH"};
  platform::ProcessCommand command{.program = cli->program.string(), .args = cli->leading_args};
  for (const char* arg : {"-p", "ping", "--output-format", "text", "--max-turns", "1"}) command.args.emplace_back(arg);
  command.working_dir = project_folder;
  command.time_limit = limit;
  command.limit_clock = std::move(clock);
  // The CLI starts helpers of its own; none may outlive the probe or the application.
  command.contained = true;
  auto ran = platform::run_process_keeping_tail(command, kSigninOutputLimit);
  if (!ran) return {false, "spawn_failed", "Failed to launch claude: " + ran.error()};
  if (ran->ending == platform::ProcessResult::Ending::timed_out)
    return {false, "timeout", "claude -p ping did not return within 60 seconds"};
  if (ran->success()) return {true, "ok", std::nullopt};
  const std::string combined = sanitize_utf8(ran->out) + "\n" + sanitize_utf8(ran->err);
  std::string detail = output_tail(combined);
  // How it ended is said beside what it printed, or alone when it printed nothing, so an
  // answer that cannot be read tells a CLI's own failure from one that was ended (a code
  // above 128 from a contained CLI is 128 + the signal that ended it).
  const std::string ending = ran->exited() ? "claude -p ping ended with exit code " + std::to_string(ran->exit_code)
                                           : "claude -p ping was ended by signal " + std::to_string(ran->signal_number);
  const bool signed_out = names_signin_problem(combined);
  if (detail.empty()) {
    detail = ending + " and printed nothing";
  } else if (!signed_out) {
    detail += "\n(" + ending + ")";
  }
  return {false, signed_out ? "unauthenticated" : "unknown", std::move(detail)};
}

std::string signin_status_json(const ClaudeSigninStatus& status) {
  return codec::to_compact_json(nlohmann::ordered_json{
      {"authenticated", status.authenticated},
      {"reason", status.reason},
      {"detail", status.detail ? nlohmann::ordered_json(*status.detail) : nlohmann::ordered_json(nullptr)}});
}

}  // namespace korvane::agent_cli
