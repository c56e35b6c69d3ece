// korvane_fetch_external_issue against stand-in trackers on PATH: small shell
// scripts that record their arguments, fail, or hang until the time limit.
#include "mcp/external_issue/fetch_external_issue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mcp/external_issue/issue_urls.h"
#include "mcp/tools/issue_urls.h"
#include "mcp/waiting/waiting_tools.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "waiting_fixture.h"

namespace korvane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Tail of the "Failed to fetch" answers, which the "error:" refusals of arguments don't carry. It
// opens with a blank line, so a message that already ends in a newline is followed by three
// newlines in a row.
const std::string kAskBuilder =
    "\n\nThe CLI may not be installed or authenticated. Ask the builder to provide the issue details.";

// A process is alive while /proc lists it in a state other than zombie.
bool process_alive(const std::string& pid) {
  // A process that is gone and already reaped has no such file, the read of its first line fails,
  // and it counts as ended.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The second field is the program's name in parentheses and may itself hold spaces or a ')', so
  // the search runs from the end. In "123 (sleep) S 1" the last ')' is at index 10 and the state
  // letter at 10 + 2 = 12.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A killed process dies when it is next scheduled; give it a while (a guard,
// not a measurement: an unkilled one sleeps for minutes).
bool process_ends(const std::string& pid) {
  // At most 500 rounds of 20 ms, ten seconds in all; the loop stops at the first round that finds
  // the process ended.
  for (int round = 0; round < 500 && process_alive(pid); ++round) std::this_thread::sleep_for(20ms);
  return !process_alive(pid);
}

// A file that can't be opened gives an empty list, not a failure, so callers that need lines check
// the size or the content. An argument holding a newline would come back as several lines.
std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ExternalIssueTest : public WaitingTest {
 protected:
  void SetUp() override {
    // The base comes first because it creates the state and the front end that start() hands to
    // the tool.
    WaitingTest::SetUp();
    path_.emplace("PATH", bin_.path().string() + ":/usr/bin:/bin");
    ExternalIssueLimits limits;
    // Short enough for the hung tracker to be waited out, and well under the 20 seconds after
    // which PendingCall gives up. The number also shows in the expected text "timed out after 2
    // seconds".
    limits.fetch = 2s;
    add_external_issue_tool(table_, limits);
  }

  // A tracker stand-in that writes each argument on a line of <bin>/<name>.argv.
  void tracker(const std::string& name, const std::string& body) {
    const fs::path script = bin_.path() / name;
    // The arguments are recorded before the body runs, so the .argv file exists even when the body
    // fails or hangs, and its absence means that the script never started. The quoted "$@" keeps
    // an argument with spaces on one line, and '>' replaces the record of an earlier run.
    support::write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin_.path() / (name + ".argv")).string() +
                                    "'\n" + body + "\n");
    // A freshly written file has no execute permission, and without it the script could not be
    // started by name.
    fs::permissions(script, fs::perms::owner_all);
  }
  std::vector<std::string> argv_of(const std::string& name) const { return lines_of(bin_.path() / (name + ".argv")); }

  // Waits for the tool's answer and flattens it to text, with "error: " before an error result. If
  // start() stops at one of its own checks, nothing answers the call and the result is "<never
  // answered>" after the 20 seconds.
  std::string fetch(json arguments) {
    PendingCall call;
    start(table_, "korvane_fetch_external_issue", std::move(arguments), call);
    return outcome_text(call.wait());
  }

  support::TempFolder bin_;
  // Optional because the value depends on bin_ and is set in SetUp. Declared after bin_, it is
  // destroyed before the folder it names.
  std::optional<support::ScopedEnv> path_;
  ToolTable table_;
};

// Checks both ends of a fetch: the exact argument list that the tracker received and the text that
// goes back to the agent. The output is passed on as it came, JSON unparsed and the final newline
// of echo kept.
TEST_F(ExternalIssueTest, EachTrackerRunsItsCommand) {
  tracker("gh", "echo '{\"title\":\"Crash\"}'");
  tracker("glab", "echo 'gitlab issue'");
  tracker("jira", "echo 'jira issue'");
  tracker("linear", "echo 'linear issue'");
  struct Case {
    json arguments;
    std::string program;
    std::vector<std::string> argv;
    std::string text;
  };
  // The two GitHub rows differ only in the address: one has a scheme and an issue path, the other
  // neither, and both yield acme/widgets. GitLab projects may be nested in groups and sit on
  // another host. Jira and Linear need no address, so the number 5 as source_url in the last row
  // is no error.
  const Case cases[] = {
      {{{"source_system", "github-issues"},
        {"source_id", "42"},
        {"source_url", "https://github.com/acme/widgets/issues/42"}},
       "gh",
       {"issue", "view", "42", "--repo", "acme/widgets", "--json", "title,body,labels,state"},
       "Fetched github-issues issue 42:\n\n{\"title\":\"Crash\"}\n"},
      {{{"source_system", "github-issues"}, {"source_id", "42"}, {"source_url", "github.com/acme/widgets"}},
       "gh",
       {"issue", "view", "42", "--repo", "acme/widgets", "--json", "title,body,labels,state"},
       "Fetched github-issues issue 42:\n\n{\"title\":\"Crash\"}\n"},
      {{{"source_system", "gitlab-issues"},
        {"source_id", "7"},
        {"source_url", "https://gitlab.example.com/group/sub/project/-/issues/7"}},
       "glab",
       {"issue", "view", "7", "--repo", "group/sub/project"},
       "Fetched gitlab-issues issue 7:\n\ngitlab issue\n"},
      {{{"source_system", "jira"}, {"source_id", "PROJ-12"}},
       "jira",
       {"issue", "view", "PROJ-12"},
       "Fetched jira issue PROJ-12:\n\njira issue\n"},
      {{{"source_system", "linear"}, {"source_id", "ENG-3"}, {"source_url", 5}},
       "linear",
       {"issue", "describe", "ENG-3"},
       "Fetched linear issue ENG-3:\n\nlinear issue\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    // The fetch has to come first, since the script writes its .argv file only while it runs.
    EXPECT_EQ(fetch(c.arguments), c.text);
    EXPECT_EQ(argv_of(c.program), c.argv);
  }
}

// An id the agent chose must never become an option of the tracker's CLI.
TEST_F(ExternalIssueTest, AnIdThatReadsAsAnOptionIsRefusedAndNothingRuns) {
  tracker("gh", "echo ran");
  tracker("jira", "echo ran");
  // A lone "-" is refused too, although it names no option.
  for (const std::string id : {"--web", "-R", "-"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(fetch({{"source_system", "github-issues"},
                     {"source_id", id},
                     {"source_url", "https://github.com/acme/widgets/issues/1"}}),
              "error: " + std::string(kOptionLikeIssueId));
    // Jira takes the id without an address, so this shows that the refusal doesn't depend on
    // source_url.
    EXPECT_EQ(fetch({{"source_system", "jira"}, {"source_id", id}}), "error: " + std::string(kOptionLikeIssueId));
  }
  // These checks must stay ahead of the last call, which does run jira and so creates jira.argv.
  EXPECT_FALSE(fs::exists(bin_.path() / "gh.argv"));
  EXPECT_FALSE(fs::exists(bin_.path() / "jira.argv"));
  // A dash inside the id is an ordinary id.
  EXPECT_EQ(fetch({{"source_system", "jira"}, {"source_id", "PROJ-1"}}), "Fetched jira issue PROJ-1:\n\nran\n");
}

TEST_F(ExternalIssueTest, ArgumentAndAddressRefusals) {
  struct Case {
    json arguments;
    std::string text;
  };
  // One text covers an address that is absent, on another host, too short or option-like: the
  // agent learns what is needed, not which check failed.
  const std::string need_github = "error: source_url is required for github-issues (to extract org/repo)";
  const std::string need_gitlab = "error: source_url is required for gitlab-issues (to extract group/project)";
  // source_system is looked for first, so arguments that are an array and not an object report it
  // as missing. A value of the wrong type, such as the number 1 for source_id, counts as missing
  // as well. The system's name is matched with its case, and an unknown one gets the longer
  // "Failed to fetch" form.
  const Case cases[] = {
      {{{"source_id", "1"}}, "error: Missing required argument: source_system"},
      {{{"source_system", "jira"}, {"source_id", 1}}, "error: Missing required argument: source_id"},
      {json::array(), "error: Missing required argument: source_system"},
      {{{"source_system", "github-issues"}, {"source_id", "1"}}, need_github},
      {{{"source_system", "github-issues"}, {"source_id", "1"}, {"source_url", "https://gitlab.com/acme/w"}},
       need_github},
      {{{"source_system", "github-issues"}, {"source_id", "1"}, {"source_url", "https://github.com/acme"}},
       need_github},
      {{{"source_system", "gitlab-issues"}, {"source_id", "1"}, {"source_url", "https://gitlab.com/g/p"}}, need_gitlab},
      {{{"source_system", "gitlab-issues"}, {"source_id", "1"}, {"source_url", "https://gitlab.com/-/issues/1"}},
       need_gitlab},
      // A repository or project that would read as an option of the tracker's CLI.
      {{{"source_system", "github-issues"}, {"source_id", "1"}, {"source_url", "https://github.com/-R/w/issues/1"}},
       need_github},
      {{{"source_system", "gitlab-issues"},
        {"source_id", "1"},
        {"source_url", "https://gitlab.com/--web/p/-/issues/1"}},
       need_gitlab},
      {{{"source_system", "GitHub-Issues"}, {"source_id", "9"}},
       "Failed to fetch GitHub-Issues issue 9: Unsupported source system: GitHub-Issues" + kAskBuilder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(fetch(c.arguments), c.text);
  }
}

TEST_F(ExternalIssueTest, ATrackerThatFailsOrIsMissingGivesTheFailedText) {
  // After a failure only the error stream is quoted; what was printed on standard output before it
  // is dropped.
  tracker("linear", "echo 'partial output'\necho 'not signed in' >&2\nexit 1");
  // The shell ends itself by a signal, which is reported in the shell's manner as 128 + 15 = 143.
  // It wrote no error output, so nothing stands between the colon and the closing text.
  tracker("glab", "kill -TERM $$");
  EXPECT_EQ(fetch({{"source_system", "linear"}, {"source_id", "ENG-1"}}),
            "Failed to fetch linear issue ENG-1: `linear` failed (exit 1): not signed in\n" + kAskBuilder);
  EXPECT_EQ(fetch({{"source_system", "gitlab-issues"},
                   {"source_id", "2"},
                   {"source_url", "https://gitlab.com/g/p/-/issues/2"}}),
            "Failed to fetch gitlab-issues issue 2: `glab` failed (exit 143): " + kAskBuilder);
  // No jira script is written here, and none may be installed in the two system folders. The
  // system's own wording of the error is left open, so only the start and the end of the text are
  // compared.
  const std::string missing = fetch({{"source_system", "jira"}, {"source_id", "X-1"}});
  EXPECT_TRUE(missing.starts_with("Failed to fetch jira issue X-1: `jira` not found or failed to execute: "))
      << missing;
  EXPECT_TRUE(missing.ends_with(kAskBuilder)) << missing;
}

// At the limit the tracker and everything it started are killed: a hung CLI
// never keeps a thread of the blocking pool.
TEST_F(ExternalIssueTest, AHungTrackerIsKilledWithItsProcessGroupAtTheLimit) {
  const fs::path pids = bin_.path() / "pids";
  // The script starts a child, writes the child's id and then its own to a temporary file, and
  // renames that to its final name, so that the file appears only with both lines in it. Both
  // processes then sleep for 300 seconds, far past the 2 second limit.
  tracker("jira", "sleep 300 &\necho $! > '" + pids.string() + ".tmp'\necho $$ >> '" + pids.string() + ".tmp'\nmv '" +
                      pids.string() + ".tmp' '" + pids.string() + "'\nsleep 300");
  EXPECT_EQ(fetch({{"source_system", "jira"}, {"source_id", "HANG-1"}}),
            "Failed to fetch jira issue HANG-1: `jira` timed out after 2 seconds" + kAskBuilder);
  auto started = lines_of(pids);
  // Without two ids the loop below would have too little to check and could pass without proving
  // anything.
  ASSERT_EQ(started.size(), 2u) << "the stand-in did not start in time";
  for (const auto& pid : started) EXPECT_TRUE(process_ends(pid)) << "process " << pid << " outlived the limit";
}

TEST_F(ExternalIssueTest, ACallerGoneFirstIsAnsweredAtOnce) {
  Caller gone;
  // Fired before the call starts, so the tool finds its caller already gone and must answer
  // without running the tracker.
  gone.abandoned->fire();
  tracker("jira", "echo ran");
  PendingCall call;
  start(table_, "korvane_fetch_external_issue", {{"source_system", "jira"}, {"source_id", "A-1"}}, call, gone);
  EXPECT_EQ(outcome_text(call.wait()), "error: " + std::string(kWaitAbandonedText));
  EXPECT_FALSE(fs::exists(bin_.path() / "jira.argv"));
}

TEST(IssueUrls, GitHubRepository) {
  EXPECT_EQ(github_repo_from_url("https://github.com/acme/widgets/issues/42"), "acme/widgets");
  EXPECT_EQ(github_repo_from_url("http://github.com/acme/widgets"), "acme/widgets");
  EXPECT_EQ(github_repo_from_url("github.com/acme/widgets"), "acme/widgets");
  EXPECT_EQ(github_repo_from_url("https://github.com/acme"), std::nullopt);
  EXPECT_EQ(github_repo_from_url("https://www.github.com/acme/widgets"), std::nullopt);
  EXPECT_EQ(github_repo_from_url("https://github.company.com/acme/widgets"), std::nullopt);
}

// The project is all that lies between the host and "/-/issues/", however many groups deep.
// Repeated schemes in front are stripped, and an address without that marker, or with no project
// before it, gives nullopt.
TEST(IssueUrls, GitLabProjectPath) {
  EXPECT_EQ(gitlab_project_path("https://gitlab.com/group/sub/project/-/issues/42"), "group/sub/project");
  EXPECT_EQ(gitlab_project_path("gitlab.com/group/sub/project/-/issues/42"), "group/sub/project");
  EXPECT_EQ(gitlab_project_path("https://https://http://gitlab.com/g/p/-/issues/1"), "g/p");
  EXPECT_EQ(gitlab_project_path("https://gitlab.com/group/project"), std::nullopt);
  EXPECT_EQ(gitlab_project_path("gitlab.com"), std::nullopt);
  EXPECT_EQ(gitlab_project_path("https://gitlab.com/-/issues/3"), std::nullopt);
  // With the doubled slash there is a project part of zero length, which comes back as an empty
  // string and not as nullopt.
  EXPECT_EQ(gitlab_project_path("https://gitlab.com//-/issues/3"), "");
}

}  // namespace
}  // namespace korvane::mcp::testing
