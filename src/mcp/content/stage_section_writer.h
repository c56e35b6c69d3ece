// Writing one stage's section of task.md (design, architecture, implementation
// notes, review, release) and recording it in state.json. The scope is written
// by the scope writer instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::mcp {

// "## Design", "## Architecture", "## Implementation Notes", "## Review",
// "## Release"; "## Stage Content" for any other name.
std::string_view stage_section_heading(std::string_view stage);

// The body with the stage's section replaced by `content`, or appended after
// the body's trailing white space when it has none. Headings are whole lines;
// a section ends where the heading line of another stage's section begins.
std::string replace_stage_section(std::string_view body, std::string_view stage, std::string_view content);

// Validates `content` for `stage` (scope phase numbers from task.md's
// "## Implementation Phases" only), then, under the task files' lock and after
// the ownership check, writes task.md atomically and records the content,
// status and a `stage_content_updated` event in state.json. Answers the
// `updatedAt` it stored. A refusal ("ERR_TASKMD_STRUCTURE: …") writes nothing.
Result<std::string> write_stage_section(const std::filesystem::path& task_folder, std::string_view stage,
                                        std::string_view content, std::string_view change_summary,
                                        std::int64_t revision);

}  // namespace korvane::mcp
