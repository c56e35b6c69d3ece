// Review-run read guard through the real executable.
#include "agents/guards/review_read_guard.h"

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using testing::GuardRun;

class ReviewReadGuard : public testing::GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    repo_ = make_dir("proj");
    checkout_ = make_dir("proj/.korvane-worktrees/.review-base");
    make_file("proj/src/app.js");
    make_file("proj/.korvane-worktrees/.review-base/src/app.js");
    make_file("outside/x.txt");
    make_link("proj/.korvane-worktrees/.review-base/live", repo_ + "/src");
  }

  std::vector<std::string> args(bool with_repo = true) const {
    std::vector<std::string> out{"__review-read-guard", "--allow-dir", checkout_, "--review-id", "r1"};
    if (with_repo) out.insert(out.end(), {"--repo-dir", repo_});
    return out;
  }

  std::string repo_, checkout_;
};

TEST_F(ReviewReadGuard, FileToolsStayInTheCheckout) {
  const std::string c = checkout_;
  struct Case {
    std::string tool, member, value;
    std::optional<std::string> refused_candidate;
  };
  const Case cases[] = {
      {"Read", "file_path", "src/app.js", std::nullopt},
      {"Read", "file_path", "../../src/app.js", c + "/../../src/app.js"},
      {"Read", "file_path", " \u00A0src/app.js\n", std::nullopt},  // trimmed
      {"Read", "file_path", "  " + repo_ + "/src/app.js ", repo_ + "/src/app.js"},
      {"Read", "file_path", c + "/src/app.js", std::nullopt},
      {"Read", "file_path", root_ + "/outside/x.txt", root_ + "/outside/x.txt"},    // outside the repo too
      {"Read", "file_path", repo_ + "/missing/deep/x", repo_ + "/missing/deep/x"},  // lexical
      {"Read", "file_path", c + "/missing/deep/x", std::nullopt},
      {"Read", "file_path", c + "/live/app.js", c + "/live/app.js"},  // link out of the checkout
      {"Read", "file_path", "C:\\Windows\\win.ini", std::nullopt},    // a relative name here
      {"Read", "file_path", "\\\\server\\share\\x", std::nullopt},
      {"NotebookRead", "notebook_path", repo_ + "/n.ipynb", repo_ + "/n.ipynb"},
      {"NotebookRead", "file_path", repo_ + "/n.ipynb", std::nullopt},
      {"Grep", "path", "   ", std::nullopt},
      {"Grep", "path", repo_, repo_},
      {"Glob", "path", "/etc", "/etc"},
      {"Glob", "path", ".", std::nullopt},
      {"Write", "file_path", repo_ + "/src/app.js", std::nullopt},  // not a read tool
      {"read", "file_path", repo_ + "/src/app.js", std::nullopt},
  };
  for (const auto& c : cases) {
    GuardRun run = this->run(args(), tool_request(c.tool, c.member, c.value));
    if (c.refused_candidate) {
      EXPECT_EQ(denial_reason(run), review_read_message(c.tool, *c.refused_candidate, checkout_)) << c.value;
    } else {
      EXPECT_TRUE(run.exited_zero());
      EXPECT_EQ(run.out, "") << c.tool << " " << c.value;
    }
  }
}

TEST_F(ReviewReadGuard, ShellCommandsMayNotReachTheRepositoryOutsideTheCheckout) {
  const std::string p = repo_;
  struct Case {
    std::string command;
    std::optional<std::string> refused_candidate;
  };
  const Case cases[] = {
      {"cd " + p + " && cat src/a.txt", p},
      {"git log --stat", std::nullopt},
      {"cat README.md", std::nullopt},
      {"grep -r foo .", std::nullopt},
      {"git -C ../.. log", checkout_ + "/../.."},
      {"cat ../x.txt", checkout_ + "/../x.txt"},  // .korvane-worktrees is in the repository
      {"cat /etc/hostname " + root_ + "/outside/x.txt", std::nullopt},
      {"cat '" + p + "/src/app.js'", p + "/src/app.js"},
      {"cat \"" + p + "/src/app.js\"", p + "/src/app.js"},
      {"tool --file=" + p + "/x.txt", p + "/x.txt"},
      {"cat " + checkout_ + "/src/app.js src/../x", std::nullopt},
      {"cat " + checkout_ + "/src/app.js " + p + "/a " + p + "/b", p + "/a"},  // the first one found
      {"curl http://h/../../x", std::nullopt},
      {"cat \\\\server\\share\\x", std::nullopt},
      {"cat live/../x", checkout_ + "/live/../x"},  // the link leads out, whatever the text says
  };
  for (const auto& c : cases) {
    GuardRun run = this->run(args(), tool_request("Bash", "command", c.command));
    if (c.refused_candidate) {
      EXPECT_EQ(denial_reason(run), shell_reach_message(*c.refused_candidate, checkout_)) << c.command;
    } else {
      EXPECT_TRUE(run.exited_zero());
      EXPECT_EQ(run.out, "") << c.command;
    }
  }
}

// The shell would make these paths up itself, so the guard cannot see where
// they lead: refused with or without a repository folder.
TEST_F(ReviewReadGuard, ShellCommandsWithHomeFoldersVariablesOrSubstitutionsAreRefused) {
  struct Case {
    std::string command;
    std::string candidate;
  };
  const Case cases[] = {
      {"cat ~/.ssh/id_rsa", "~/.ssh/id_rsa"},
      {"cat src/app.js ~/.aws/credentials", "~/.aws/credentials"},
      {"cat $HOME/.netrc", "$HOME/.netrc"},
      {"cat \"$(printf /etc/shadow)\"", "$(printf"},
      {"cat `echo /etc/shadow`", "`echo"},
      {"cd " + repo_ + " && cat ~/x", "~/x"},  // the first refusal wins over the reach check
  };
  for (const bool with_repo : {true, false}) {
    for (const auto& c : cases) {
      GuardRun run = this->run(args(with_repo), tool_request("Bash", "command", c.command));
      EXPECT_EQ(denial_reason(run), shell_expansion_message(c.candidate, checkout_)) << c.command;
    }
  }
  for (const std::string command : {"git log HEAD~2..HEAD -- src", "grep -rn TODO src", "cat src/app.js"}) {
    GuardRun run = this->run(args(), tool_request("Bash", "command", command));
    EXPECT_TRUE(run.exited_zero());
    EXPECT_EQ(run.out, "") << command;
  }
  GuardRun read = this->run(args(), tool_request("Read", "file_path", " ~/.ssh/id_rsa"));
  EXPECT_EQ(denial_reason(read), review_read_message("Read", "~/.ssh/id_rsa", checkout_));
  GuardRun grep = this->run(args(), tool_request("Grep", "path", "~"));
  EXPECT_EQ(denial_reason(grep), review_read_message("Grep", "~", checkout_));
}

TEST_F(ReviewReadGuard, ShellIsJudgedOnlyWithARepositoryFolder) {
  GuardRun run = this->run(args(false), tool_request("Bash", "command", "git -C ../.. log"));
  EXPECT_TRUE(run.exited_zero());
  EXPECT_EQ(run.out, "");
  run = this->run(args(), R"({"tool_name":"Bash","tool_input":{"command":["cat","/x"]}})");
  EXPECT_EQ(run.out, "");
}

TEST_F(ReviewReadGuard, LogNamesWhoAsked) {
  struct Case {
    nlohmann::json extra;
    std::string who;
  };
  const Case cases[] = {
      {nlohmann::json::object(), "main"},
      {{{"agent_type", " explorer "}, {"agent_id", "a1"}}, "subagent:explorer"},
      {{{"agent_type", "  "}, {"agent_id", "a1"}}, "subagent:a1"},
      {{{"agent_type", 7}}, "main"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    GuardRun run = this->run(args(), tool_request("Read", "file_path", "../x", c.extra));
    EXPECT_FALSE(denial_reason(run).empty());
    expected.push_back("blocked\t" + c.who + "\t" + checkout_ + "/../x");
  }
  EXPECT_EQ(logged_entries(log_path("korvane-review-guard", "r1")), expected);
}

}  // namespace
}  // namespace korvane::guards
