// The builder's surroundings for identity tests, all inside a temporary folder:
// a home folder (the cache and the global git configuration live there), real
// git that reads no system or developer configuration, and the stand-in `gh`
// (tests/tools/fake-gh) first on PATH, answering `gh api user` as each test says.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::identity::testing {

namespace fs = std::filesystem;

// The first `name` on the search path `path`; empty when there is none.
inline fs::path find_on_path(const std::string& path, const std::string& name) {
  std::stringstream entries(path);
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (!entry.empty() && ::access((fs::path(entry) / name).c_str(), X_OK) == 0) return fs::path(entry) / name;
  }
  return {};
}

inline std::string inherited_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

class IdentityEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(gh_dir_);
    fs::create_directories(git_only_bin_);
    const fs::path git = find_on_path(inherited_path_, "git");
    ASSERT_FALSE(git.empty()) << "no git on PATH";
    fs::create_symlink(git, git_only_bin_ / "git");
  }

  // `git config --global <key> <value>`, written into the temporary home.
  void set_global_git(const std::string& key, const std::string& value) {
    auto ran = platform::run_process({.program = "git", .args = {"config", "--global", key, value}});
    ASSERT_TRUE(ran && ran->success()) << key;
  }

  // What `gh api user` prints and how it ends.
  void gh_prints(const std::string& output) { support::write_text(gh_dir_ / "api-user.out", output); }
  void gh_exits(int code) { support::write_text(gh_dir_ / "api-user.exit", std::to_string(code)); }
  // gh records its own pid and then waits far past any limit.
  void gh_hangs() {
    const fs::path run = gh_dir_ / "api-user.run";
    support::write_text(run, "#!/bin/sh\necho $PPID > \"$KORVANE_FAKE_GH_DIR/gh.pid\"\nexec sleep 60\n");
    fs::permissions(run, fs::perms::owner_all);
  }
  // No gh anywhere on PATH (git stays reachable).
  void gh_missing() { no_gh_.emplace("PATH", git_only_bin_.string()); }

  bool gh_was_asked() const { return fs::exists(gh_dir_ / "calls.log"); }
  // The pid of the hung gh, once it has written it; 0 when it never ran.
  pid_t hung_gh_pid() const { return support::pid_from_file(gh_dir_ / "gh.pid"); }

  // Nothing of the hung gh's session still runs (the session is its own: it leads it).
  static void expect_gh_gone(pid_t gh) {
    ASSERT_NE(gh, 0) << "the stand-in gh never ran";
    // gh was this process's child: once reaped its pid names no process at all.
    const int signalled = ::kill(gh, 0);
    const int error = errno;
    EXPECT_TRUE(signalled == -1 && error == ESRCH) << "gh was left unreaped";
    EXPECT_TRUE(support::eventually([&] { return support::running_in_session(gh).empty(); }))
        << "a process of gh's session outlived the limit";
  }

  fs::path cache_path() const { return home_ / ".korvane" / "identity.json"; }

  support::TempFolder temp_;
  fs::path home_ = temp_.path() / "home";
  fs::path gh_dir_ = temp_.path() / "gh";
  fs::path git_only_bin_ = temp_.path() / "bin";
  std::string inherited_path_ = inherited_path();
  support::ScopedEnv home_env_{"HOME", home_.string()};
  support::ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
  support::ScopedEnv no_system_git_{"GIT_CONFIG_NOSYSTEM", "1"};
  support::ScopedEnv no_global_override_{"GIT_CONFIG_GLOBAL", std::nullopt};
  support::ScopedEnv gh_answers_{"KORVANE_FAKE_GH_DIR", gh_dir_.string()};
  support::ScopedEnv path_{"PATH", support::source_dir() + "/tests/tools/fake-gh:" + inherited_path_};
  std::optional<support::ScopedEnv> no_gh_;
};

}  // namespace korvane::identity::testing
