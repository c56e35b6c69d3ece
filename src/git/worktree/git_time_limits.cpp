// The git time limit of a command, the table of commands that run hooks, and the time-out text.
#include "git/worktree/git_time_limits.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace korvane::worktree {
namespace {

// Chooses how long a git call may run and words the error when it runs over. Both rest on one
// constant table from command word to hooks: the word is found by skipping git's own options, a
// listed command gets the hook_commands limit, and an unlisted one gets plumbing. After a time-out
// the text names a hook seen in the process group, or else the hooks the table lists for the
// command.
struct CommandHooks {
  std::string_view command;
  std::vector<std::string_view> hooks;
};

// Every command that may update a ref runs reference-transaction; one that
// writes the index may run post-index-change.
const std::vector<CommandHooks>& command_hooks() {
  // An entry here does two things: it moves the command to the hook_commands limit and adds its
  // hooks to the time-out text. The hook order is the order in that text.
  static const std::vector<CommandHooks> table = {
      {"commit", {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "reference-transaction"}},
      {"merge", {"pre-merge-commit", "prepare-commit-msg", "commit-msg", "post-merge", "reference-transaction"}},
      {"pull", {"pre-merge-commit", "post-merge", "reference-transaction"}},
      {"checkout", {"post-checkout", "reference-transaction"}},
      {"switch", {"post-checkout", "reference-transaction"}},
      {"clone", {"post-checkout"}},
      {"worktree", {"post-checkout", "reference-transaction"}},
      {"rebase", {"pre-rebase", "post-rewrite", "post-checkout", "reference-transaction"}},
      {"cherry-pick", {"prepare-commit-msg", "commit-msg", "reference-transaction"}},
      {"revert", {"prepare-commit-msg", "commit-msg", "reference-transaction"}},
      {"am", {"applypatch-msg", "pre-applypatch", "post-applypatch", "reference-transaction"}},
      {"push", {"pre-push", "reference-transaction"}},
      {"fetch", {"reference-transaction"}},
      {"stash", {"reference-transaction", "post-index-change"}},
      {"reset", {"reference-transaction", "post-index-change"}},
      {"update-ref", {"reference-transaction"}},
      {"branch", {"reference-transaction"}},
      {"tag", {"reference-transaction"}},
      {"symbolic-ref", {"reference-transaction"}},
      {"notes", {"reference-transaction"}},
      {"gc", {"pre-auto-gc"}},
      {"read-tree", {"post-index-change"}},
      {"update-index", {"post-index-change"}},
      {"add", {"post-index-change"}},
      {"rm", {"post-index-change"}},
      {"mv", {"post-index-change"}},
      {"restore", {"post-index-change"}},
      {"status", {"post-index-change"}},
  };
  return table;
}

// githooks(5), the client side and the server side.
constexpr std::array<std::string_view, 25> kHookNames = {
    "applypatch-msg",
    "pre-applypatch",
    "post-applypatch",
    "pre-commit",
    "pre-merge-commit",
    "prepare-commit-msg",
    "commit-msg",
    "post-commit",
    "pre-rebase",
    "post-checkout",
    "post-merge",
    "pre-push",
    "pre-receive",
    "update",
    "proc-receive",
    "post-receive",
    "post-update",
    "push-to-checkout",
    "reference-transaction",
    "pre-auto-gc",
    "post-rewrite",
    "sendemail-validate",
    "fsmonitor-watchman",
    "post-index-change",
    "p4-pre-submit",
};

// Options of git itself that take the next word as their value.
constexpr std::array<std::string_view, 6> kOptionsWithValue = {"-C",          "-c",          "--git-dir",
                                                               "--work-tree", "--namespace", "--config-env"};

// Commands whose first argument is a command of their own ("worktree add").
constexpr std::array<std::string_view, 5> kCommandsWithSubcommand = {"worktree", "stash", "notes", "remote",
                                                                     "submodule"};

// Where the git command stands in `args`: after git's own options; args.size() when none.
std::size_t command_index(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The first word without a leading dash is the command. For {"-C", "/repo", "commit"} the loop
    // skips "-C" and its value and returns 2.
    if (!args[i].starts_with('-')) return i;
    // Only the two-word form skips a value; "--git-dir=/x" does not equal an entry and is passed
    // over as one word. If the value is missing, the index runs past the end and the result is
    // args.size().
    if (std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), args[i]) != kOptionsWithValue.end()) ++i;
  }
  return args.size();
}

// "worktree add" of {"worktree", "add", ...}, "commit" of {"commit", ...}.
std::string command_name(const std::vector<std::string>& args) {
  const std::size_t at = command_index(args);
  if (at == args.size()) return {};
  std::string name = args[at];
  const bool has_subcommand =
      std::find(kCommandsWithSubcommand.begin(), kCommandsWithSubcommand.end(), name) != kCommandsWithSubcommand.end();
  // An option after the command is not a subcommand: {"stash", "-u"} stays "stash", while
  // {"worktree", "add"} becomes "worktree add".
  if (has_subcommand && at + 1 < args.size() && !args[at + 1].starts_with('-')) name += " " + args[at + 1];
  return name;
}

}  // namespace

// The view points into `args` and must not outlive it. git_command in git_runner.cpp compares its
// data pointer with each argument's to find the command's position, so returning a view of a copy
// would break that search.
std::string_view git_command_word(const std::vector<std::string>& args) {
  const std::size_t at = command_index(args);
  return at < args.size() ? std::string_view(args[at]) : std::string_view();
}

// Only the command word is matched, not the subcommand, so "stash list" gets the same hooks as
// "stash". The returned views refer to string literals and stay valid.
std::vector<std::string_view> hooks_run_by(const std::vector<std::string>& args) {
  const std::string_view command = git_command_word(args);
  for (const CommandHooks& entry : command_hooks()) {
    if (entry.command == command) return entry.hooks;
  }
  return {};
}

// "status" is in the table and gets hook_commands; "rev-parse" is not and gets plumbing. Arguments
// without a command also get plumbing.
std::chrono::milliseconds default_git_time_limit(const std::vector<std::string>& args, const GitTimeLimits& limits) {
  return hooks_run_by(args).empty() ? limits.plumbing : limits.hook_commands;
}

// Returns the first match in the order of the given command lines, or an empty string when none
// looks like a hook.
std::string hook_among(const std::vector<std::vector<std::string>>& command_lines) {
  for (const auto& argv : command_lines) {
    // A script hook shows as "<interpreter> <hook path>", a binary one as "<hook path>".
    for (std::size_t i = 0; i < std::min<std::size_t>(argv.size(), 2); ++i) {
      // A hook must show as a path, because some hook names are also ordinary words: the "update"
      // of {"npm", "update"} would otherwise count as one. For {"/bin/sh",
      // ".git/hooks/pre-commit"} the first word gives "sh", which is no hook name, and the second
      // gives "pre-commit".
      if (argv[i].find('/') == std::string::npos) continue;
      const std::string name = std::filesystem::path(argv[i]).filename().string();
      if (std::find(kHookNames.begin(), kHookNames.end(), name) != kHookNames.end()) return name;
    }
  }
  return {};
}

std::string limit_seconds_text(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  std::string text = std::to_string(count / 1000);
  // Tenths are cut, not rounded: 1500 ms gives "1.5 s", 1050 ms gives "1 s". A limit above zero
  // but below a second shows at least 0.1, so 50 ms reads "0.1 s" and not "0 s".
  if (const auto tenths = (count % 1000) / 100; tenths != 0 || (count > 0 && count < 1000)) {
    text += "." + std::to_string(tenths == 0 ? 1 : tenths);
  }
  return text + " s";
}

std::string git_timeout_text(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                             const std::vector<std::vector<std::string>>& group_at_time_limit) {
  std::string text = "git " + command_name(args) + " timed out after " + limit_seconds_text(limit);
  // A hook that was running at the limit is better evidence than the table, so it is named alone.
  if (const std::string seen = hook_among(group_at_time_limit); !seen.empty()) {
    return text + " (a hook of the repository may hang: " + seen + ")";
  }
  const std::vector<std::string_view> hooks = hooks_run_by(args);
  // A command outside the table gets no hint about hooks.
  if (hooks.empty()) return text;
  text += " (a hook of the repository may hang: ";
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    // The last of several hooks is joined with "or": checkout gives "post-checkout or
    // reference-transaction", and gc's single hook gets no separator.
    if (i > 0) text += i + 1 == hooks.size() ? " or " : ", ";
    text += hooks[i];
  }
  return text + ")";
}

}  // namespace korvane::worktree
