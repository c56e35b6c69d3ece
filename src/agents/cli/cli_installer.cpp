// The agent CLI's installer and updater, and the messages their failures give.
#include "agents/cli/cli_installer.h"

#include <chrono>
#include <initializer_list>

#include "agents/cli/agent_cli.h"
#include "base/ascii_case.h"
#include "base/utf8.h"
#include "platform/dirs.h"
#include "platform/exe_finder.h"
#include "platform/process_tail.h"

namespace korvane::agent_cli {
namespace {

// An installer's error message shows its output; a runaway one stays readable.
constexpr std::size_t kInstallerOutputLimit = 64 * 1024;
constexpr std::string_view kUpdateCommand = "claude update";

// The needles must be in lower case, as callers pass text that has already been lowered.
bool contains_any(std::string_view lower, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (lower.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

// Standard error when it says something, else standard output.
std::string failure_output(const platform::ProcessResult& ran) {
  const std::string err = sanitize_utf8(ran.err);
  if (!trim_white_space(err).empty()) return err;
  return sanitize_utf8(ran.out);
}

// Installers and `claude update` start helpers of their own (npm's scripts, a
// download): none may outlive the run or the application.
Result<platform::ProcessResult> run_captured(platform::ProcessCommand command) {
  command.contained = true;
  return platform::run_process_keeping_tail(command, kInstallerOutputLimit);
}

// Where `npm install -g` put the CLI: <npm prefix -g>/bin.
void add_npm_bin_to_search_path(const std::filesystem::path& npm) {
  // Asks npm itself, since the global prefix depends on its configuration. If that fails the
  // function just returns: the install has already succeeded and the folder is only a help to the
  // lookup.
  platform::ProcessCommand command{.program = npm.string(), .args = {"prefix", "-g"}};
  command.time_limit = std::chrono::seconds(30);
  auto ran = run_captured(command);
  if (!ran || !ran->success()) return;
  const std::string_view out = ran->out;
  const std::string_view prefix = trim_white_space(out.substr(0, out.find('\n')));
  // A prefix of /usr/local gives /usr/local/bin. A relative, missing or already listed folder is
  // refused by add_cli_search_folder, so its answer needs no check here.
  if (!prefix.empty()) add_cli_search_folder(std::filesystem::path(prefix) / "bin");
}

// What a failure with no known cause says: the output (if any) and the
// command for the builder to run. `what` is "Install" or "Update".
std::string failed_with(std::string_view what, std::string_view trimmed, const std::string& command) {
  if (!trimmed.empty())
    return std::string(what) + " failed:\n" + std::string(trimmed) +
           "\n\nIf this keeps failing, run from your terminal:\n" + command;
  return std::string(what) + " failed with no output. You can run this in your terminal:\n\n" + command;
}

}  // namespace

void add_user_bin_to_search_path() {
  // Without a home folder nothing is added, and the lookup goes on with the other folders and
  // PATH.
  if (auto home = platform::home_dir()) add_cli_search_folder(*home / ".local" / "bin");
}

std::string describe_install_failure(std::string_view output) {
  const std::string_view trimmed = trim_white_space(output);
  // The lowered copy serves only the search; the message shows the output with its own capitals.
  const std::string lower = ascii_lower(trimmed);
  const std::string command(kNpmInstallCommand);
  // Permission errors are tested before network ones, so output that holds both gets the
  // permission advice.
  if (contains_any(lower, {"eacces", "eperm", "permission denied"}))
    return "npm could not write to its global folder (permission denied). Run this in your terminal with the "
           "rights your npm setup needs, or give npm a prefix in your home folder:\n\n" +
           command;
  if (contains_any(lower, {"enotfound", "eai_again", "econnrefused", "econnreset", "etimedout", "npm err! network",
                           "could not resolve", "connection refused", "network is unreachable"}))
    return "Network error while downloading the installer. Check your connection and try again.";
  // No known cause matched, so the builder sees the raw output, or a note that there was none,
  // with the npm command.
  return failed_with("Install", trimmed, command);
}

std::string describe_update_failure(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  const std::string lower = ascii_lower(trimmed);
  const std::string command(kUpdateCommand);
  // Tested first, and also the branch that update_claude_code aims for with its own "command not
  // found" texts.
  if (contains_any(lower, {"command not found", "not found: claude", "no such file"}))
    return "Claude Code is not on this machine's PATH, so korvane could not update it. Install Claude Code, then "
           "try again \u2014 or run `" +
           command + "` in your terminal.";
  if (contains_any(lower, {"could not resolve host", "connection refused", "network is unreachable",
                           "temporary failure in name resolution"}))
    return "Network error while updating Claude Code. Check your connection and try again.";
  return failed_with("Update", trimmed, command);
}

std::string installer_timeout_text(std::string_view what, std::chrono::milliseconds limit, std::string_view command) {
  // Whole minutes are used from one minute up, seconds below that. Seconds are rounded up so that
  // a short limit never reads as zero: 600,000 ms gives "10 minutes", 1,500 ms "2 seconds" and 400
  // ms "1 second".
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
  auto counted = [](long long count, std::string_view unit) {
    return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
  };
  const std::string span = minutes >= 1 ? counted(minutes, "minute") : counted(seconds, "second");
  return std::string(what) + " did not finish within " + span +
         " and was stopped. You can run this in your terminal:\n\n" + std::string(command);
}

Result<void> install_claude_code(std::chrono::milliseconds limit) {
  auto npm = platform::find_absolute_executable("npm");
  if (!npm)
    return fail(
        "npm was not found, so korvane cannot install Claude Code by itself. Install Node.js 18 or newer "
        "(it brings npm), then run this in your terminal:\n\n" +
        std::string(kNpmInstallCommand));
  auto ran = run_captured(
      {.program = npm->string(), .args = {"install", "-g", "@anthropic-ai/claude-code"}, .time_limit = limit});
  if (!ran) return fail("Failed to launch installer: " + ran.error());
  // The time limit is checked before success, because a stopped run would otherwise be described
  // from its partial output as an ordinary failure.
  if (ran->ending == platform::ProcessResult::Ending::timed_out) {
    return fail(installer_timeout_text("Install", limit, kNpmInstallCommand));
  }
  if (!ran->success()) return fail(describe_install_failure(failure_output(*ran)));
  // Both places a CLI may have landed are added, so the next lookup finds it in this process.
  // npm's folder comes second and, when both are new, is searched first.
  add_user_bin_to_search_path();
  add_npm_bin_to_search_path(*npm);
  return {};
}

Result<void> update_claude_code(std::chrono::milliseconds limit) {
  auto cli = resolve_claude_cli();
  // The text is worded to match "command not found" in describe_update_failure, which turns it
  // into the advice to install Claude Code first.
  if (!cli) return fail(describe_update_failure("claude: command not found"));
  // Leading arguments belong to starting the CLI itself, so they must stand before "update".
  std::vector<std::string> args = cli->leading_args;
  args.emplace_back("update");
  auto ran = run_captured({.program = cli->program.string(), .args = std::move(args), .time_limit = limit});
  // A CLI that was found but could not be started gets the same prefix, and so the same advice;
  // the underlying error text serves only the matching and is not shown.
  if (!ran) return fail(describe_update_failure("claude: command not found: " + ran.error()));
  if (ran->ending == platform::ProcessResult::Ending::timed_out) {
    return fail(installer_timeout_text("Update", limit, kUpdateCommand));
  }
  if (!ran->success()) return fail(describe_update_failure(failure_output(*ran)));
  add_user_bin_to_search_path();
  return {};
}

}  // namespace korvane::agent_cli
