// run_git_call and the conveniences over it, on the platform process runner.
#include "git/worktree/git_runner.h"

#include <algorithm>
#include <atomic>

#include "base/utf8.h"
#include "git/worktree/git_version.h"

namespace korvane::worktree {
namespace {

thread_local const ScopedGitLaunch::Launch* current_launch = nullptr;

// Whether the installed git takes `fetch --no-write-fetch-head` (2.29 and later). Asked of git
// itself, past any launch a test put in place (the question is the machine's, not the call's),
// and kept once git has answered.
bool git_can_leave_fetch_head() {
  static std::atomic<int> known{-1};
  if (const int answer = known.load(); answer >= 0) return answer == 1;
  platform::ProcessCommand ask;
  ask.program = "git";
  ask.args = {"--version"};
  ask.env_set.emplace_back("LC_ALL", "C.UTF-8");
  ask.time_limit = kGitVersionTimeLimit;
  const Result<platform::ProcessResult> answered = platform::run_process(ask);
  if (!answered || !answered->success()) return false;
  const std::optional<GitVersion> version = parse_git_version(decode_git_text(answered->out));
  if (!version) return false;
  const bool can = !predates(*version, 2, 29);
  known.store(can ? 1 : 0);
  return can;
}

platform::ProcessCommand git_command(const GitCall& call) {
  platform::ProcessCommand command;
  command.program = "git";
  command.args.reserve(call.args.size() + 3);
  command.args.push_back("-c");
  command.args.push_back("core.quotePath=false");
  command.args.insert(command.args.end(), call.args.begin(), call.args.end());
  // Our fetches (the sync's run in the builder's own checkout) leave FETCH_HEAD alone: a builder's
  // `git pull` merges what its own fetch wrote there, and one of ours landing in between would
  // leave it nothing to merge ("no candidates for merging") or another branch to merge.
  const std::string_view word = git_command_word(call.args);
  if (word == "fetch" && git_can_leave_fetch_head()) {
    const auto at = std::find_if(call.args.begin(), call.args.end(),
                                 [&](const std::string& arg) { return arg.data() == word.data(); });
    command.args.insert(command.args.begin() + 2 + (at - call.args.begin()) + 1, "--no-write-fetch-head");
  }
  command.working_dir = call.folder;
  command.env_set.emplace_back("LC_ALL", "C.UTF-8");
  command.env_set.insert(command.env_set.end(), call.env.begin(), call.env.end());
  command.env_remove.push_back("LANGUAGE");
  command.stdin_bytes = call.input;
  command.time_limit = call.time_limit ? *call.time_limit : default_git_time_limit(call.args, call.limits);
  command.contained = call.contained;
  // The default limit counts on the clock its limits came with; a limit of the caller's own on the caller's.
  command.limit_clock = call.time_limit || call.limit_clock ? call.limit_clock : call.limits.clock;
  return command;
}

std::optional<std::string> answer_of(const Result<GitOutput>& output, bool strict_utf8) {
  if (!output || !output->ok()) return std::nullopt;
  if (strict_utf8 && !is_valid_utf8(output->out_bytes())) return std::nullopt;
  std::string text = output->out();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string decode_git_text(std::string_view bytes) {
  const std::string clean = sanitize_utf8(bytes);
  return std::string(trim_white_space(clean));
}

std::string GitOutput::out() const { return decode_git_text(process.out); }
std::string GitOutput::err() const { return decode_git_text(process.err); }

Result<GitOutput> run_git_call(const GitCall& call) {
  const platform::ProcessCommand command = git_command(call);
  Result<platform::ProcessResult> result =
      current_launch != nullptr ? (*current_launch)(command) : platform::run_process(command);
  if (!result) return fail(std::move(result).error());
  // A caller that set its own limit tells a time-out apart itself (timed_out());
  // for every other call it is a failure that names the command and the hook.
  if (!call.time_limit && result->ending == platform::ProcessResult::Ending::timed_out) {
    return fail(git_timeout_text(call.args, *command.time_limit, result->group_at_time_limit));
  }
  return GitOutput{std::move(result).value()};
}

Result<std::string> run_git(const std::filesystem::path& folder, std::vector<std::string> args, std::string_view label,
                            const GitTimeLimits& limits) {
  auto output = run_git_call({.folder = folder, .args = std::move(args), .limits = limits});
  if (!output) return fail("Failed to invoke " + std::string(label) + ": " + output.error());
  if (!output->ok()) return fail(std::string(label) + " failed: " + output->err());
  return output->out();
}

std::optional<std::string> git_answer(const GitCall& call) { return answer_of(run_git_call(call), false); }

std::optional<std::string> git_utf8_answer(const GitCall& call) { return answer_of(run_git_call(call), true); }

std::string nul_terminated(const std::vector<std::string>& paths) {
  std::string bytes;
  for (const auto& path : paths) {
    bytes += path;
    bytes += '\0';
  }
  return bytes;
}

std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) pieces.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

ScopedGitLaunch::ScopedGitLaunch(Launch launch) : launch_(std::move(launch)), previous_(current_launch) {
  current_launch = &launch_;
}

ScopedGitLaunch::~ScopedGitLaunch() { current_launch = previous_; }

}  // namespace korvane::worktree
