// korvane_link_issue and korvane_unlink_issue: the external issues a task
// came from, kept in its front matter.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "store/task_store/linked_issues.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/load_task.h"
#include "services/telemetry/telemetry.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Links and unlinks external issues on a task. Both handlers read the same three arguments, find
// the task's folder and change the list through the task store, then answer with a sentence
// carrying the new count. Each step ends the call on failure, so nothing is written until the
// arguments, the system name, the application state and the folder have all passed. Linking goes
// straight to the store, while unlinking loads the task first to see whether the link exists.
constexpr std::array<std::string_view, 5> kIssueSystems = {"linear", "github-issues", "jira", "gitlab-issues",
                                                           "sentry"};

// Checked before the task is looked up, so it is reported even for an unknown task.
Result<void> check_issue_system(std::string_view system, std::string_view task_id) {
  // The match is exact and case-sensitive: "jira" passes, "Jira" is refused.
  for (std::string_view known : kIssueSystems)
    if (known == system) return {};
  // The names are spelled out by hand here, so a system added to kIssueSystems must be added to
  // this text too.
  return fail("Invalid system '" + std::string(system) + "' for task " + std::string(task_id) +
              ". Valid systems: linear, github-issues, jira, gitlab-issues, sentry");
}

// Both handlers unpack this by position as task_id, system, issue_id. All three are strings, so
// reordering the fields would still compile and silently swap their values.
struct IssueArguments {
  std::string task_id;
  std::string system;
  std::string issue_id;
};

// The three required arguments in their order, then the system.
Result<IssueArguments> issue_arguments(const json& arguments) {
  IssueArguments read;
  read.task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  read.system = KORVANE_TRY(required_string_arg(arguments, "system"));
  read.issue_id = KORVANE_TRY(required_string_arg(arguments, "issue_id"));
  KORVANE_TRY(check_issue_system(read.system, read.task_id));
  return read;
}

std::size_t linked_count(const records::TaskDetail& task) {
  // A task without a list counts as 0, the same as one with an empty list.
  return task.linked_issues ? task.linked_issues->size() : 0;
}

ToolOutcome link_issue(const platform::AppHandlePtr& app, const json& arguments) {
  const auto [task_id, system, issue_id] = KORVANE_TRY(issue_arguments(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  records::LinkedIssue issue{system, issue_id, optional_string_arg(arguments, "url"),
                             optional_string_arg(arguments, "title")};
  const auto task = KORVANE_TRY(task_store::add_linked_issue(folder, issue));
  // Reached only once the store has accepted the link, so a failed call is not tracked.
  telemetry::track(*state, "import.completed", json{{"task_id", task_id}, {"tracker", system}});
  return tool_text_result("Linked " + system + " issue " + issue_id + " to task " + task_id + ". Task now has " +
                          std::to_string(linked_count(task)) + " linked issue(s).");
}

ToolOutcome unlink_issue(const platform::AppHandlePtr& app, const json& arguments) {
  const auto [task_id, system, issue_id] = KORVANE_TRY(issue_arguments(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto before = KORVANE_TRY(task_store::load_task(folder));
  bool linked = false;
  // Both parts must match: a link linear/12 does not satisfy a request for jira/12. A task without
  // a list leaves linked false.
  if (before.linked_issues)
    for (const auto& link : *before.linked_issues) linked = linked || (link.system == system && link.id == issue_id);
  if (!linked) return fail("Issue " + system + "/" + issue_id + " is not linked to task " + task_id);
  const auto task = KORVANE_TRY(task_store::remove_linked_issue(folder, system, issue_id));
  return tool_text_result("Unlinked " + system + " issue " + issue_id + " from task " + task_id + ". Task now has " +
                          std::to_string(linked_count(task)) + " linked issue(s).");
}

}  // namespace

void add_issue_link_tools(ToolTable& table) {
  table["korvane_link_issue"].handler = link_issue;
  table["korvane_unlink_issue"].handler = unlink_issue;
}

}  // namespace korvane::mcp
