// Writing the scope: the whole body of task.md, with an earlier story brief
// carried over, the phase count in both files and the scope's revision events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/loop_back.h"

namespace korvane::stages {

// The new body: `content` itself when it holds "## Story Brief" anywhere;
// otherwise the old body's story-brief section, trimmed, "\n\n" and `content`.
std::string compose_scope_body(std::string_view old_body, std::string_view content);

// Validates the scope, then, under the task files' lock and after the
// ownership check, writes task.md atomically (front matter `stage` from
// state.json, `total_phases` as given) and records the revision in state.json.
// Answers the task's stage when it is past the scope (an amendment mid-stage).
// `actor` is the agent that wrote, or the builder.
struct ScopeWrite {
  std::string_view content;
  std::string_view change_summary;
  std::int64_t revision = 0;
  std::uint32_t total_phases = 0;
};
Result<std::optional<std::string>> write_scope(const std::filesystem::path& task_folder, const ScopeWrite& write,
                                               const records::LoopBackActor& actor);

}  // namespace korvane::stages
