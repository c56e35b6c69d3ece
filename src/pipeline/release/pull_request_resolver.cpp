// The pull-request resolver: the builder's own open pull request of a branch,
// or a new one; and the pull-request title of a task.
#include "pipeline/release/pull_request_resolver.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "records/front_matter/task_document.h"
#include "store/task_store/task_event_queries.h"
#include "store/task_store/load_task.h"

namespace korvane::release {
namespace {

// Turns a branch into a pull-request URL, asking the given PullRequestCli for open ones first and
// creating one only when that listing is empty. Each failure on that path goes through
// fallback_or_fail, so a fallback URL wins over an error and the advice text is built in one
// place. The other functions read a task's records for the title, the body and whether an event
// brings news; missing or unusable input gives them the fallback or true, not an error.
std::string resolve_failure(std::string_view branch, std::string_view cause) {
  return "Cannot resolve a pull request for `" + std::string(branch) + "`: " + std::string(cause) +
         ". Install and authenticate the GitHub CLI (`gh auth login`), or switch the project's completion "
         "mode to \"Merge automatically\" in Settings, then re-run release.";
}

// With a fallback the caller gets a plain success and `cause` is dropped, so nothing downstream
// can tell that listing or creating failed.
Result<std::string> fallback_or_fail(const std::optional<std::string>& fallback_url, std::string_view branch,
                                     std::string_view cause) {
  if (fallback_url) return *fallback_url;
  return fail(resolve_failure(branch, cause));
}

}  // namespace

Result<std::string> resolve_or_open_pull_request(PullRequestCli& cli, std::string_view branch,
                                                 const std::optional<std::string>& base, std::string_view title,
                                                 std::string_view body,
                                                 const std::optional<std::string>& fallback_url) {
  auto listed = cli.list_pull_requests_for_head(branch);
  if (!listed) return fallback_or_fail(fallback_url, branch, listed.error());
  for (const HeadPullRequest& pr : *listed) {
    if (pr.authored_by_me) return pr.url;
  }
  // Reached only when no listed pull request is the builder's own, so a non-empty list means
  // somebody else's. Creating is not tried then.
  if (!listed->empty()) {
    return fallback_or_fail(fallback_url, branch,
                            "an open pull request for this branch was opened by a different user");
  }
  auto created = cli.create_pull_request(branch, base, title, body);
  if (!created) return fallback_or_fail(fallback_url, branch, created.error());
  std::string url(trim_white_space(*created));
  // A call that succeeded but printed only white space is empty after the trim and counts as a
  // failure.
  if (url.empty()) return fallback_or_fail(fallback_url, branch, "`gh pr create` returned no URL");
  return url;
}

bool pull_request_differs_from_recorded(const records::StateJson& state, const nlohmann::json& event) {
  if (!event.is_object()) return true;
  auto url = event.find("url");
  // The text check must come before the get_ref below, which throws on any other JSON type.
  if (url == event.end() || !url->is_string()) return true;
  // The same url still counts as different once the recorded pull request is merged or closed.
  if (recorded_pull_request_state(state) != "opened") return true;
  std::optional<std::string> recorded = latest_pull_request_url(state);
  return !recorded || *recorded != url->get_ref<const std::string&>();
}

std::string pull_request_body(const records::StateJson& state, std::string_view fallback) {
  if (state.stage_content) {
    auto notes = state.stage_content->find("release");
    if (notes != state.stage_content->end()) {
      std::string_view text = trim_white_space(notes->second);
      if (!text.empty()) return std::string(text);
    }
  }
  return std::string(fallback);
}

std::string task_title_with_type_prefix(const std::filesystem::path& repo_root, std::string_view task_id,
                                        std::string_view fallback) {
  auto text = task_store::read_task_md(repo_root / ".korvane" / "tasks" / std::string(task_id));
  if (!text) return std::string(fallback);
  auto document = records::parse_task_frontmatter(*text);
  if (!document || document->title.empty()) return std::string(fallback);
  const std::optional<std::string>& type = document->frontmatter.type;
  // An unset type equals neither literal and falls through to the bare title; "Fix login" of type
  // "bug" becomes "Bug: Fix login".
  if (type == "bug") return "Bug: " + document->title;
  if (type == "improvement") return "Improvement: " + document->title;
  return document->title;
}

}  // namespace korvane::release
