// What is left behind when the agent of the next stage cannot start after a
// hand-off: the task goes back to the stage it came from, approved, and the
// front end gets a text it can branch on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error_prefixes.h"
#include "base/result.h"

namespace korvane::stage_pipeline {

// "ERR_STAGE_HANDOFF_FAILED: could not start {attempted}: {error}".
std::string handoff_failure_text(std::string_view attempted_stage, std::string_view start_error);

// Puts the task back on `from_stage` (approved; an existing approval time is
// kept), appends "stage_handoff_failed" and sets the front matter's stage back.
// Answers the hand-off failure text, which the caller returns as its error;
// fails with the state file's or the task document's own error text.
Result<std::string> record_handoff_failure(const std::filesystem::path& task_folder, std::string_view from_stage,
                                           std::string_view attempted_stage, std::string_view start_error);

}  // namespace korvane::stage_pipeline
