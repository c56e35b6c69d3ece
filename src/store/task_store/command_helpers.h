// Small helpers beside the task commands: leading digits of a version text, a
// list of distinct trimmed names and the texts of the phase approval's git calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/leading_digits.h"

namespace korvane::task_store {

// The one reader of leading digits lives in base.
using korvane::take_leading_digits;

// Appends `text` trimmed unless blank or already present (exact comparison).
void push_unique_trimmed(std::vector<std::string>& list, std::string_view text);

// Texts of the phase approval's git calls when git cannot be started.
std::string git_commit_invoke_error(std::string_view cause);
std::string git_rev_parse_invoke_error(std::string_view cause);

}  // namespace korvane::task_store
