// Finding or opening the pull request of a task branch, and the title it gets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "records/task_state/state_json.h"
#include "pipeline/release/gh_cli.h"

namespace korvane::release {

// The URL of the builder's own open pull request of `branch`, opening one when
// none is open. Failures (after the fallback URL, when given, was not usable)
// read "Cannot resolve a pull request for `{branch}`: {cause}. Install and
// authenticate the GitHub CLI (`gh auth login`), or switch the project's
// completion mode to "Merge automatically" in Settings, then re-run release."
Result<std::string> resolve_or_open_pull_request(PullRequestCli& cli, std::string_view branch,
                                                 const std::optional<std::string>& base, std::string_view title,
                                                 std::string_view body, const std::optional<std::string>& fallback_url);

// True when `event` has no text "url", the task's newest pull-request event is
// not an opened one (none, merged, or closed without a merge), or the newest
// opened one's url differs.
bool pull_request_differs_from_recorded(const records::StateJson& state, const nlohmann::json& event);

// What a task's pull request says: the release notes the release stage wrote
// (stageContent "release"), trimmed, when there are any; else `fallback`.
std::string pull_request_body(const records::StateJson& state, std::string_view fallback);

// The first "# " heading of .korvane/tasks/<id>/task.md with "Bug: " or
// "Improvement: " before it for those task types; `fallback` when the document
// cannot be read (a link on the way to it is not read through: see
// task_store::read_task_md) or parsed, or the heading is empty.
std::string task_title_with_type_prefix(const std::filesystem::path& repo_root, std::string_view task_id,
                                        std::string_view fallback);

}  // namespace korvane::release
