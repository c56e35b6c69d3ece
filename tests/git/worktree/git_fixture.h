// Real git repositories for the worktree tests: an isolated git configuration,
// a main checkout with an identity and a tracked .korvane/, a bare origin, and
// helpers that commit on a branch without touching the checkout.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/build_paths.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/text_files.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree::testing {

namespace fs = std::filesystem;

using support::read_text;
using support::ScopedEnv;
using support::write_text;

// The git arguments after the runner's own "-c core.quotePath=false".
inline std::vector<std::string> git_words(const platform::ProcessCommand& command) {
  std::vector<std::string> words(command.args.begin(), command.args.end());
  if (words.size() >= 2 && words[0] == "-c" && words[1] == "core.quotePath=false") {
    words.erase(words.begin(), words.begin() + 2);
  }
  return words;
}

inline bool starts_with_words(const platform::ProcessCommand& command, const std::vector<std::string>& prefix) {
  const std::vector<std::string> words = git_words(command);
  return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// Records every git call of the thread and lets a test act before chosen ones.
class GitCallRecorder {
 public:
  using Before = std::function<std::optional<Result<platform::ProcessResult>>(const platform::ProcessCommand&)>;

  explicit GitCallRecorder(Before before = {})
      : before_(std::move(before)), launch_([this](const platform::ProcessCommand& command) {
          calls_.push_back(command);
          if (before_) {
            if (auto replaced = before_(command)) return std::move(*replaced);
          }
          return platform::run_process(command);
        }) {}

  const std::vector<platform::ProcessCommand>& calls() const { return calls_; }
  bool ran(const std::vector<std::string>& prefix) const {
    for (const auto& call : calls_) {
      if (starts_with_words(call, prefix)) return true;
    }
    return false;
  }

 private:
  Before before_;
  std::vector<platform::ProcessCommand> calls_;
  ScopedGitLaunch launch_;
};

// A start failure for the first call that begins with `prefix`, as the runner reports it.
inline GitCallRecorder::Before fail_to_start(std::vector<std::string> prefix) {
  return [prefix = std::move(prefix), done = false](
             const platform::ProcessCommand& command) mutable -> std::optional<Result<platform::ProcessResult>> {
    if (done || !starts_with_words(command, prefix)) return std::nullopt;
    done = true;
    return Result<platform::ProcessResult>(fail("Resource temporarily unavailable (os error 11)"));
  };
}

// Checks that every recorded call that may reach a remote (fetch, push,
// ls-remote, pull, remote show) ran bounded, without a prompt and without
// input; how many there were.
inline std::size_t expect_remote_calls_bounded(const GitCallRecorder& recorder) {
  std::size_t remote_calls = 0;
  for (const auto& call : recorder.calls()) {
    std::vector<std::string> words = git_words(call);
    while (words.size() >= 2 && (words[0] == "-c" || words[0] == "-C")) words.erase(words.begin(), words.begin() + 2);
    if (words.empty()) continue;
    const bool remote = words[0] == "fetch" || words[0] == "push" || words[0] == "ls-remote" || words[0] == "pull" ||
                        (words[0] == "remote" && words.size() > 1 && words[1] == "show");
    if (!remote) continue;
    ++remote_calls;
    EXPECT_TRUE(call.time_limit.has_value()) << "git " << words[0] << " has no time limit";
    EXPECT_NE(std::find(call.env_set.begin(), call.env_set.end(),
                        std::pair<std::string, std::string>("GIT_TERMINAL_PROMPT", "0")),
              call.env_set.end())
        << "git " << words[0] << " may prompt";
    EXPECT_FALSE(call.stdin_bytes.has_value()) << "git " << words[0] << " gets input";
  }
  return remote_calls;
}

// Git of the tests sees no system or user configuration and never a prompt.
inline void isolate_git_environment() {
  static const bool done = [] {
    const fs::path home = fs::path(::testing::TempDir()) / "korvane-worktree-home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR",
                             "GIT_CEILING_DIRECTORIES", "KORVANE_FORCE_FLOCK_FALLBACK"}) {
      ::unsetenv(name);
    }
    return true;
  }();
  (void)done;
}

// A temporary folder holding `repo` (main checkout on main) and `origin.git`.
class GitRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolate_git_environment();
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-git-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    repo_ = root_ / "repo";
    origin_ = root_ / "origin.git";
    fs::create_directories(repo_);
    git(repo_, {"init", "-q", "-b", "main"});
    git(repo_, {"config", "user.name", "Korvane Test"});
    git(repo_, {"config", "user.email", "test@korvane.invalid"});
    git(repo_, {"config", "commit.gpgsign", "false"});
    write(".korvane/config.yaml", "defaults:\n  base_branch: main\n");
    write(".korvane/tasks/t1/task.md", "---\nstage: scope\n---\n# Fix the login form\n");
    write(".korvane/tasks/t1/state.json", "{}\n");
    write("README.md", "hello\n");
    write("src/app.txt", "one\ntwo\nthree\n");
    commit_all("initial");
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs git (without the product's runner) and returns the raw result.
  platform::ProcessResult run(const fs::path& dir, std::vector<std::string> args,
                              std::vector<std::pair<std::string, std::string>> env = {},
                              std::optional<std::string> input = std::nullopt) {
    platform::ProcessCommand command{.program = "git", .args = std::move(args), .working_dir = dir};
    command.env_set = std::move(env);
    command.env_set.emplace_back("LC_ALL", "C.UTF-8");
    command.stdin_bytes = std::move(input);
    auto result = platform::run_process(command);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(platform::ProcessResult{});
  }

  // Runs git, expects success, returns trimmed stdout.
  std::string git(const fs::path& dir, std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {},
                  std::optional<std::string> input = std::nullopt) {
    std::string shown;
    for (const auto& arg : args) shown += " " + arg;
    const platform::ProcessResult result = run(dir, std::move(args), std::move(env), std::move(input));
    EXPECT_TRUE(result.success()) << "git" << shown << ": " << result.err;
    return decode_git_text(result.out);
  }
  std::string git(std::vector<std::string> args) { return git(repo_, std::move(args)); }

  void write(const std::string& relative, const std::string& content) { write_text(repo_ / relative, content); }
  std::string read(const std::string& relative) { return read_text(repo_ / relative); }

  void commit_all(const std::string& message) {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }

  std::string rev(const std::string& revision) { return git({"rev-parse", "--verify", revision}); }

  // Commits `files` (path to content; none deletes) on `branch` through a
  // private index: the ref moves, no checkout is touched.
  std::string commit_on(const std::string& branch,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& files,
                        const std::string& message = "change") {
    const fs::path index = root_ / "helper.index";
    const std::vector<std::pair<std::string, std::string>> env = {{"GIT_INDEX_FILE", index.string()}};
    const std::string tip = rev("refs/heads/" + branch);
    git(repo_, {"read-tree", tip}, env);
    for (const auto& [path, content] : files) {
      if (content) {
        const std::string blob = git(repo_, {"hash-object", "-w", "--stdin"}, {}, *content);
        git(repo_, {"update-index", "--add", "--cacheinfo", "100644," + blob + "," + path}, env);
      } else {
        git(repo_, {"update-index", "--force-remove", "--", path}, env);
      }
    }
    const std::string tree = git(repo_, {"write-tree"}, env);
    const std::string commit = git(repo_, {"commit-tree", tree, "-p", tip, "-m", message});
    git({"update-ref", "refs/heads/" + branch, commit, tip});
    fs::remove(index);
    return commit;
  }

  // The content of `path` in `revision`, or none.
  std::optional<std::string> show(const std::string& revision, const std::string& path) {
    const platform::ProcessResult result = run(repo_, {"show", revision + ":" + path});
    if (!result.success()) return std::nullopt;
    return result.out;
  }

  void make_origin() {
    git(root_, {"init", "-q", "--bare", origin_.string()});
    git({"remote", "add", "origin", origin_.string()});
    git({"push", "-q", "origin", "main"});
  }

  // Points origin at an ssh address whose ssh (core.sshCommand) appends its pid
  // to <root>/ssh.pid and then sleeps: a remote that never answers. Before it
  // sleeps it runs `while_stalled` (a shell command, none when empty), while
  // the git that started it is certainly still waiting on it.
  void stall_origin(const std::string& while_stalled = "") {
    const fs::path script = root_ / "stalled-ssh";
    write_text(script, "#!/bin/sh\necho $$ >> '" + (root_ / "ssh.pid").string() + "'\n" + while_stalled +
                           (while_stalled.empty() ? "" : "\n") + "exec sleep 60\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string url = "ssh://git@example.invalid/repo.git";
    const bool has_origin = run(repo_, {"remote", "get-url", "origin"}).success();
    git({"remote", has_origin ? "set-url" : "add", "origin", url});
    git({"config", "core.sshCommand", script.string()});
  }

  // A shell command that writes to `result` whether the sync lock at
  // `lock_file` is free ("free", taken for an instant as another sync would)
  // or held ("held"); "missing" when no lock file is there, so a wrong path
  // never reads as a free lock.
  static std::string sync_lock_probe(const fs::path& lock_file, const fs::path& result) {
    const std::string lock = "'" + lock_file.string() + "'";
    const std::string to = " > '" + result.string() + "'";
    return "if [ ! -f " + lock + " ]; then echo missing" + to + "; elif flock -n " + lock + " true; then echo free" +
           to + "; else echo held" + to + "; fi";
  }

  // Whether the stalled origin's ssh has started `count` times, waiting up to a
  // minute for it. A test moves its limit's clock only then, so the limit passes
  // with the stall reached however slowly a loaded machine started git and ssh.
  bool stalled_ssh_started(std::ptrdiff_t count = 1) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::ranges::count(read_text(root_ / "ssh.pid"), '\n') < count) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      ::usleep(10000);
    }
    return true;
  }

  // The ssh processes the stalled origin started, each ended (gone, or a zombie
  // awaiting its reaper) or not; waits a little for a kill to land.
  std::vector<bool> stalled_ssh_ended() {
    std::vector<bool> ended;
    std::istringstream pids(read_text(root_ / "ssh.pid"));
    for (std::string pid; std::getline(pids, pid);) {
      bool running = true;
      for (int i = 0; i < 200 && running; ++i) {
        const std::string stat = read_text("/proc/" + pid + "/stat");
        const auto close = stat.rfind(')');
        running = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
        if (running) ::usleep(10000);
      }
      ended.push_back(!running);
    }
    return ended;
  }

  // The private index files present in a git directory.
  static std::vector<std::string> private_index_files(const fs::path& git_dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(git_dir)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("korvane-") && name.find(".index") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  fs::path root_;
  fs::path repo_;
  fs::path origin_;
};

// PATH with the git shim first; the shim runs the real git found now.
class GitShim {
 public:
  explicit GitShim(const fs::path& state_dir)
      : log_(state_dir / "git-shim.log"),
        real_("KORVANE_GIT_SHIM_REAL", real_git()),
        path_("PATH", support::source_dir() + "/tests/tools/git-shim:" + current_path()),
        log_env_("KORVANE_GIT_SHIM_LOG", log_.string()),
        state_env_("KORVANE_GIT_SHIM_STATE", state_dir.string()) {
    fs::create_directories(state_dir);
  }

  // The recorded calls, one line each: "call [arg] [arg] ... | LC_ALL=... GIT_INDEX_FILE=...".
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  static std::string current_path() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }
  static std::string real_git() {
    std::istringstream dirs(current_path());
    for (std::string dir; std::getline(dirs, dir, ':');) {
      const fs::path candidate = fs::path(dir) / "git";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "/usr/bin/git";
  }

  fs::path log_;
  ScopedEnv real_;
  ScopedEnv path_;
  ScopedEnv log_env_;
  ScopedEnv state_env_;
};

}  // namespace korvane::worktree::testing
