// Design-stage write guard: during the design stage only the task's record folder may be written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kDesignWriteGuardWord = "__design-write-guard";

// Claims the call when argument 1 is the guard word; then always exit code 0.
std::optional<int> run_design_write_guard(CommandLine args);

// Canonical comparison when both sides resolve (every target of the path must be
// within); otherwise a lexical one, but only when both are absolute as passed;
// otherwise not within.
bool design_dir_contains(std::string_view path, std::string_view folder);

std::string design_refusal_message(std::string_view path, std::string_view folder);

// Logged under the folder's final name; nothing is logged when it has none.
void log_design_violation(std::string_view folder, std::string_view path);

}  // namespace korvane::guards
