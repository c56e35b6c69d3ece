// The command each tracker runs. An agent chooses the id and the address, so an
// id, a repository or a project path that would read as an option is refused
// and every flag value follows its flag as the tracker's own help writes it.
#include "mcp/external_issue/fetch_external_issue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mcp/external_issue/cli_runner.h"
#include "mcp/external_issue/issue_urls.h"
#include "mcp/tools/issue_urls.h"
#include "mcp/tools/tool_arguments.h"
#include "mcp/waiting/waiting_tools.h"

namespace korvane::mcp {
namespace {

struct CliCommand {
  std::string program;
  std::vector<std::string> args;
};

// The command of a source system; an error result, or none for an unknown system.
Result<std::optional<CliCommand>> tracker_command(const std::string& system, const std::string& id,
                                                  const std::optional<std::string>& url) {
  if (system == "github-issues") {
    auto repo = url ? github_repo_from_url(*url) : std::nullopt;
    // No GitHub owner begins with a dash; such a value would be read as an option.
    if (!repo || repo->starts_with('-')) return fail("source_url is required for github-issues (to extract org/repo)");
    return CliCommand{"gh", {"issue", "view", id, "--repo", *repo, "--json", "title,body,labels,state"}};
  }
  if (system == "gitlab-issues") {
    auto project = url ? gitlab_project_path(*url) : std::nullopt;
    // An empty path would leave glab to guess the repository from our own folder.
    // Nor does a GitLab group path.
    if (!project || project->empty() || project->starts_with('-'))
      return fail("source_url is required for gitlab-issues (to extract group/project)");
    return CliCommand{"glab", {"issue", "view", id, "--repo", *project}};
  }
  if (system == "jira") return CliCommand{"jira", {"issue", "view", id}};
  if (system == "linear") return CliCommand{"linear", {"issue", "describe", id}};
  return std::optional<CliCommand>();
}

std::string failed_text(const std::string& system, const std::string& id, const std::string& reason) {
  return "Failed to fetch " + system + " issue " + id + ": " + reason +
         "\n\nThe CLI may not be installed or authenticated. Ask the builder to provide the issue details.";
}

// `done` answered once: by the CLI's end or, earlier, by the caller going away.
class OnceDone {
 public:
  explicit OnceDone(ToolDone done) : done_(std::move(done)) {}
  void answer(ToolOutcome outcome) {
    ToolDone done;
    {
      std::lock_guard held(mutex_);
      done = std::move(done_);
      done_ = nullptr;
    }
    if (done) done(std::move(outcome));
  }

 private:
  std::mutex mutex_;
  ToolDone done_;
};

}  // namespace

WaitingToolHandler fetch_external_issue_tool(ExternalIssueLimits limits) {
  return [limits](WaitingToolCall call, ToolDone done) {
    auto system = required_string_arg(call.arguments, "source_system");
    if (!system) return done(fail(system.error()));
    auto id = required_string_arg(call.arguments, "source_id");
    if (!id) return done(fail(id.error()));
    if (id->starts_with("-")) return done(fail(std::string(kOptionLikeIssueId)));
    auto command = tracker_command(*system, *id, optional_string_arg(call.arguments, "source_url"));
    if (!command) return done(fail(command.error()));
    if (!*command) return done(tool_text_result(failed_text(*system, *id, "Unsupported source system: " + *system)));
    if (call.runtime == nullptr)
      return done(tool_text_result(failed_text(*system, *id, "Task join error: no runtime")));

    auto once = std::make_shared<OnceDone>(std::move(done));
    auto abandoned = call.caller.abandoned ? call.caller.abandoned : AbandonSignal::create();
    // The child still runs to its end or its limit; only the answer is given early.
    const std::uint64_t watch = abandoned->on_abandon([once] { once->answer(fail(std::string(kWaitAbandonedText))); });
    if (watch == 0) return;  // gone already: nothing to fetch for
    CliCommand cli = std::move(**command);
    run_cli_with_timeout(
        *call.runtime, cli.program, std::move(cli.args), limits.fetch,
        [once, system = *system, id = *id, abandoned, watch](Result<std::string> output) {
          abandoned->withdraw(watch);
          once->answer(tool_text_result(output ? "Fetched " + system + " issue " + id + ":\n\n" + *output
                                               : failed_text(system, id, output.error())));
        });
  };
}

void add_external_issue_tool(ToolTable& table, ExternalIssueLimits limits) {
  table["korvane_fetch_external_issue"] = ToolEntry{{}, fetch_external_issue_tool(limits)};
}

}  // namespace korvane::mcp
