// Publishing a newly configured base branch to origin in the background, with
// the outcome reported to the front end as "korvane:base-branch-publish".
#pragma once

#include <filesystem>
#include <string>

#include "platform/shell.h"

namespace korvane::commands {

inline constexpr std::string_view kBaseBranchPublishEvent = "korvane:base-branch-publish";

// One pass: ensure_base_branch_on_remote (which emits "publishing" before a push),
// then {"status":"published","branch"} or {"status":"failed","branch","detail"}
// (credentials in URLs masked); no event when nothing needed publishing.
void publish_base_branch(const platform::AppHandlePtr& app, const std::filesystem::path& repo_root,
                         const std::string& branch);

// Runs publish_base_branch on a detached thread that owns copies of its inputs.
void publish_base_branch_thread(platform::AppHandlePtr app, std::filesystem::path repo_root, std::string branch);

}  // namespace korvane::commands
