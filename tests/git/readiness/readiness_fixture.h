// A repository with real git for the readiness checks, and the stand-ins they
// meet: a git answering --version as told, an ssh that serves the bare origin
// or refuses as told, and a gh with a scripted answer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <string_view>

#include "git/readiness/readiness_checks.h"
#include "git/worktree/git_fixture.h"
#include "support/manual_clock.h"

namespace korvane::readiness::testing {

namespace fs = std::filesystem;
using records::ReadinessCheck;
using worktree::testing::write_text;

// The program's path on the PATH this process started with.
inline std::string program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "/usr/bin/" + std::string(name);
}

// One line per verdict, so a failing expectation shows the whole verdict:
// "pass", "skipped: <because>", "fail <reason>: <remediation>[ | detail: <detail>]".
inline std::string describe(const ReadinessCheck& check) {
  if (std::holds_alternative<records::readiness::Pass>(check)) return "pass";
  if (const auto* skip = std::get_if<records::readiness::Skipped>(&check)) return "skipped: " + skip->because;
  const auto& fail = std::get<records::readiness::Fail>(check);
  std::string text = "fail " + std::string(codec::TaggedSpec<records::ReadinessBlocker>::tags[fail.reason.index()]) +
                     ": " + fail.remediation;
  if (fail.detail) text += " | detail: " + *fail.detail;
  return text;
}

class ReadinessTest : public worktree::testing::GitRepoTest {
 protected:
  records::ReadinessReport check(std::string_view base_branch = "main") {
    return run_readiness_checks(repo_, base_branch, {}, timing_);
  }

  // The checks with `timing_.limit_clock` on `limit_clock_`, which moves only
  // once the stalled remote's `ssh_count`th ssh has started: the limit passes
  // with the stall reached, never before it.
  records::ReadinessReport check_past_the_stall(std::ptrdiff_t ssh_count) {
    auto checking = std::async(std::launch::async, [this] { return check(); });
    EXPECT_TRUE(stalled_ssh_started(ssh_count)) << "the stalled remote was never reached";
    EXPECT_EQ(checking.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the checks ended before the limit passed";
    // Moved on until the checks end (the probe's limit may have begun only after git had
    // started ssh), well short of the stalled ssh's own end (30-60 s): the limit ended it.
    EXPECT_TRUE(limit_clock_.advance_until(
        [&] { return checking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timing_.network_limit,
        std::chrono::seconds(20)))
        << "the limit passed and the probe went on";
    return checking.get();
  }

  void use_pull_request_completion() {
    write(".korvane/config.yaml",
          "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: pull_request\n");
  }

  fs::path bin() const { return root_ / "bin"; }

  void put_program(const std::string& name, const std::string& script) {
    write_text(bin() / name, script);
    fs::permissions(bin() / name, fs::perms::owner_all);
  }

  // A git first on PATH that answers --version with `output` and exit `code`,
  // and hands every other call to the real git.
  void answer_git_version(const std::string& output, int code = 0) {
    put_program("git", "#!/bin/sh\nfor arg; do\n  if [ \"$arg\" = --version ]; then printf '%s\\n' '" + output +
                           "'; exit " + std::to_string(code) + "; fi\ndone\nexec '" + real_git_ + "' \"$@\"\n");
  }

  // origin at an ssh address whose ssh (core.sshCommand) serves the bare
  // origin, unless <root>/upload.err or <root>/receive.err holds a refusal to
  // print for fetching or pushing, or <root>/receive.stall exists. Each ssh
  // appends its pid to <root>/ssh.pid, as stall_origin's does.
  void scripted_ssh_origin() {
    make_origin();
    const std::string dir = root_.string();
    write_text(root_ / "scripted-ssh", "#!/bin/sh\necho $$ >> '" + dir +
                                           "/ssh.pid'\nfor last; do :; done\ncase \"$last\" in\n"
                                           "  git-upload-pack*)\n"
                                           "    if [ -f '" +
                                           dir + "/upload.err' ]; then cat '" + dir +
                                           "/upload.err' >&2; exit 128; fi ;;\n"
                                           "  git-receive-pack*)\n"
                                           "    if [ -f '" +
                                           dir +
                                           "/receive.stall' ]; then exec sleep 30; fi\n"
                                           "    if [ -f '" +
                                           dir + "/receive.err' ]; then cat '" + dir +
                                           "/receive.err' >&2; exit 128; fi ;;\n"
                                           "  *) exit 255 ;;\nesac\neval \"exec git ${last#git-}\"\n");
    fs::permissions(root_ / "scripted-ssh", fs::perms::owner_all);
    git({"remote", "set-url", "origin", "ssh://bob@example.invalid" + origin_.string()});
    git({"config", "core.sshCommand", (root_ / "scripted-ssh").string()});
    git({"config", "ssh.variant", "simple"});
  }
  void refuse_fetch(const std::string& text) { write_text(root_ / "upload.err", text); }
  void refuse_push(const std::string& text) { write_text(root_ / "receive.err", text); }
  void stall_push() { write_text(root_ / "receive.stall", ""); }

  ReadinessTiming timing_{};
  support::ManualClock limit_clock_;
  const std::string real_git_ = program_on_path("git");
};

}  // namespace korvane::readiness::testing
