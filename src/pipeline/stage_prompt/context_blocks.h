// The blocks of a stage context that come from one file each: the house rules,
// the attached images, the earlier stages' outputs and the loop-back history.
// Each is none (or empty) when it has nothing to say.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/task_state/loop_back.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_prompt {

// The rules of .korvane/ops-rules/rules.json whose stages list the stage exactly, in file order.
std::optional<std::string> house_rules_section(const std::filesystem::path& root, std::string_view stage);

// The images in the task's attachments folder (png, jpg, jpeg, gif, webp, svg in
// lower case), by canonical path in byte order. An entry whose path resolves
// outside the folder (a link a collaborator committed) is left out.
// `task_id` must already be valid.
std::optional<std::string> attachments_section(const std::filesystem::path& root, std::string_view task_id);

// "## {Stage} Output" blocks of the pipeline stages before `stage` that have a
// non-blank output; none for a name outside the six stages.
std::vector<std::string> earlier_stage_outputs(std::string_view stage,
                                               const std::optional<records::TextMap>& stage_content);

std::optional<std::string> loop_back_history_section(const std::optional<std::vector<records::LoopBackEntry>>& history);

}  // namespace korvane::stage_prompt
