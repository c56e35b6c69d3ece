// The tasks waiting for their pull request to merge, and the Fix-now text.
#include "pipeline/release/pull_request_queue.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "records/front_matter/task_document.h"
#include "pipeline/release/release_internal.h"
#include "store/task_store/task_event_queries.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::release {
namespace {

// Builds the rows of the pull-request queue from task folders and from the JSON of `gh`. The
// folder scan yields the waiting tasks; such a task becomes a row either from its open pull
// request or, when there is none to show, as a placeholder, and the serializer turns a row into
// JSON. The two small readers at the top answer "absent" for a missing key, a wrong type or a
// non-object, so partial input thins out a row instead of raising an exception. The functions
// share no state, and the repair instruction at the end stands apart from the rows.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// With `allow_empty` false an empty string counts as absent: "reviewDecision": "" gives no value,
// while "url": "" read with true stays an empty string.
std::optional<std::string> text(const nlohmann::json& object, const char* key, bool allow_empty) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  if (!allow_empty && value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

// Changes only a to z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string upper_ascii(std::string value) {
  for (char& c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return value;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper_ascii(std::string(a)) == upper_ascii(std::string(b));
}

// Each check falls into exactly one of these, so the three counts of a row add up to its total.
enum class CheckVerdict { passing, failing, pending };

// A check run's conclusion, else a status context's state; neither: still pending.
CheckVerdict check_verdict(const nlohmann::json& check) {
  // An empty conclusion must count as absent here, or a check run still in progress would hide the
  // fallback to `state`.
  std::optional<std::string> result = text(check, "conclusion", false);
  if (!result) result = text(check, "state", false);
  const std::string verdict = upper_ascii(result.value_or(""));
  for (std::string_view passing : {"SUCCESS", "NEUTRAL", "SKIPPED"}) {
    if (verdict == passing) return CheckVerdict::passing;
  }
  for (std::string_view failing :
       {"FAILURE", "ERROR", "CANCELLED", "TIMED_OUT", "ACTION_REQUIRED", "STARTUP_FAILURE", "STALE"}) {
    if (verdict == failing) return CheckVerdict::failing;
  }
  // Unrecognised results land here too, as does an element that is not an object, so an unknown
  // word counts neither as a pass nor as a failure.
  return CheckVerdict::pending;
}

nlohmann::ordered_json optional_value(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string serialize_pull_request_queue_entry(const PullRequestQueueEntry& entry) {
  // `ordered_json` keeps keys in insertion order, where plain `json` would sort them; the order of
  // the assignments below is therefore the order of the output.
  nlohmann::ordered_json out;
  out["taskId"] = entry.task_id;
  out["title"] = entry.title;
  out["prNumber"] = entry.pr_number ? nlohmann::ordered_json(*entry.pr_number) : nlohmann::ordered_json(nullptr);
  out["prUrl"] = optional_value(entry.pr_url);
  out["prState"] = entry.pr_state;
  out["headRefName"] = optional_value(entry.head_ref_name);
  out["baseRefName"] = optional_value(entry.base_ref_name);
  out["mergeable"] = optional_value(entry.mergeable);
  out["mergeStateStatus"] = optional_value(entry.merge_state_status);
  out["reviewDecision"] = optional_value(entry.review_decision);
  nlohmann::ordered_json checks;
  checks["total"] = entry.checks_total;
  checks["passing"] = entry.checks_passing;
  checks["failing"] = entry.checks_failing;
  checks["pending"] = entry.checks_pending;
  out["checks"] = std::move(checks);
  nlohmann::ordered_json comments;
  comments["count"] = entry.comment_count;
  comments["lastAuthor"] = optional_value(entry.last_comment_author);
  comments["lastAt"] = optional_value(entry.last_comment_at);
  comments["lastBody"] = optional_value(entry.last_comment_body);
  out["comments"] = std::move(comments);
  return codec::to_compact_json(out);
}

PullRequestQueueEntry pull_request_queue_entry(const AwaitingMergeTask& task, const nlohmann::json& pr) {
  PullRequestQueueEntry entry;
  entry.task_id = task.task_id;
  entry.title = task.title;
  if (const nlohmann::json* number = member(pr, "number"); number != nullptr && number->is_number_integer()) {
    // The unsigned test comes first because a value above the signed 64-bit range would not
    // survive the signed read. 42 is kept, while -1 and 1.5 leave the number absent.
    if (number->is_number_unsigned() || number->get<std::int64_t>() >= 0)
      entry.pr_number = number->get<std::uint64_t>();
  }
  entry.pr_url = text(pr, "url", true);
  // "OPEN" stands in only for a missing or non-string state; an empty string is kept as it is.
  entry.pr_state = text(pr, "state", true).value_or("OPEN");
  entry.head_ref_name = text(pr, "headRefName", true);
  entry.base_ref_name = text(pr, "baseRefName", false);
  entry.mergeable = text(pr, "mergeable", false);
  entry.merge_state_status = text(pr, "mergeStateStatus", false);
  entry.review_decision = text(pr, "reviewDecision", false);
  if (const nlohmann::json* checks = member(pr, "statusCheckRollup"); checks != nullptr && checks->is_array()) {
    // Counts every element, whatever its shape. Conclusions "SUCCESS", "FAILURE" and "" without a
    // state give total 3, passing 1, failing 1, pending 1.
    entry.checks_total = static_cast<std::uint32_t>(checks->size());
    for (const nlohmann::json& check : *checks) {
      switch (check_verdict(check)) {
        case CheckVerdict::passing: ++entry.checks_passing; break;
        case CheckVerdict::failing: ++entry.checks_failing; break;
        case CheckVerdict::pending: ++entry.checks_pending; break;
      }
    }
  }
  if (const nlohmann::json* comments = member(pr, "comments"); comments != nullptr && comments->is_array()) {
    entry.comment_count = static_cast<std::uint32_t>(comments->size());
    // `back()` on an empty array is undefined, hence the guard. The last element is taken as the
    // latest comment, which relies on the list running from oldest to newest.
    if (!comments->empty()) {
      const nlohmann::json& last = comments->back();
      // A null author passes this test but is no object, so `text` answers absent for the login.
      if (const nlohmann::json* author = member(last, "author"))
        entry.last_comment_author = text(*author, "login", true);
      entry.last_comment_at = text(last, "createdAt", true);
      entry.last_comment_body = text(last, "body", true);
    }
  }
  return entry;
}

UnlistedPullRequestState classify_unlisted_pull_request(const std::optional<std::string>& state,
                                                        const std::optional<std::string>& url) {
  // "closed" and "CLOSED" match alike. A missing state, or any other such as "OPEN", ends as
  // unknown; the closed and unknown answers keep the URL for the row, the merged one needs none.
  if (state && equals_ignoring_ascii_case(*state, "closed")) return UnlistedClosed{url};
  if (state && equals_ignoring_ascii_case(*state, "merged")) return UnlistedMerged{};
  return UnlistedUnknown{url};
}

PullRequestQueueEntry placeholder_queue_entry(const AwaitingMergeTask& task, std::string_view state,
                                              const std::optional<std::string>& url) {
  // The check and comment counts stay 0 and the fields not set here stay absent, which the
  // serializer writes as null.
  PullRequestQueueEntry entry;
  entry.task_id = task.task_id;
  entry.title = task.title;
  entry.pr_state = std::string(state);
  entry.pr_url = url;
  entry.head_ref_name = task.branch;
  return entry;
}

std::vector<AwaitingMergeTask> collect_awaiting_merge_tasks(const std::filesystem::path& tasks_dir) {
  std::vector<AwaitingMergeTask> tasks;
  std::error_code error;
  // The `error_code` forms of construction and `increment` keep filesystem errors from throwing:
  // an unreadable directory gives an empty list, and a failure part-way keeps the tasks found so
  // far.
  std::filesystem::directory_iterator it(tasks_dir, error);
  if (error) return tasks;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    // Tested before `is_directory`, which follows links and would accept a linked folder as a real
    // one.
    if (auto link = task_store::linked_task_path(it->path())) {
      logging::log_warn(kReleaseTarget, "[pull_request_queue] skipping a task reached through a symbolic link",
                        {{"path", link->string()}});
      continue;
    }
    std::error_code kind_error;
    if (!it->is_directory(kind_error)) continue;
    auto state = task_store::read_state_json(it->path());
    if (!state || state->status != "awaiting_merge") continue;
    // The id comes from the state, not from the folder name, and also forms the branch below. It
    // remains the title when task.md is unreadable, does not parse or has an empty title.
    std::string title = state->id;
    if (auto text = task_store::read_task_md(it->path())) {
      auto document = records::parse_task_frontmatter(*text);
      if (document && !document->title.empty()) title = document->title;
    }
    tasks.push_back({state->id, std::move(title), "feature/" + state->id, latest_pull_request_url(*state)});
  }
  // The tasks come in directory iteration order, which the standard leaves unspecified.
  return tasks;
}

std::string fix_now_instruction(std::string_view task_id, std::string_view base,
                                const std::vector<std::string>& conflict_files) {
  const std::string start =
      "Base advanced. Fetch origin/" + std::string(base) + ", merge it into feature/" + std::string(task_id) + ", ";
  // With no known files the wording stays general. For base "main", task "t1" and files a.cpp and
  // b.cpp the text names origin/main and feature/t1 and asks to "resolve conflicts in a.cpp,
  // b.cpp".
  if (conflict_files.empty()) {
    return start + "resolve any conflicts that arise, run the fast checks, commit, and re-push.";
  }
  std::string files;
  for (const std::string& file : conflict_files) {
    if (!files.empty()) files += ", ";
    files += file;
  }
  return start + "resolve conflicts in " + files + ", run the fast checks, commit, and re-push.";
}

}  // namespace korvane::release
