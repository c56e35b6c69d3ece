// Review-run read guard: keeps a review agent's reads inside its checkout of the base branch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kReviewReadGuardWord = "__review-read-guard";

// Claims the call when argument 1 is the guard word; then always exit code 0.
std::optional<int> run_review_read_guard(CommandLine args);

// Canonical comparison when both sides resolve (every target of the path must be
// within), else the lexical forms of both, whether or not they are absolute.
bool review_dir_contains(std::string_view path, std::string_view folder);

// True for a text that begins with "/". (Drive-letter forms are plain names here.)
bool looks_absolute(std::string_view text);

// The text itself when it looks absolute, else the checkout joined with it.
std::string review_candidate(std::string_view text, std::string_view checkout);

std::string review_read_message(std::string_view tool_name, std::string_view candidate, std::string_view checkout);
std::string shell_reach_message(std::string_view candidate, std::string_view checkout);
// A shell command refused for a home-folder path, a variable or a command
// substitution (shell_expansion), which may lead anywhere on disk.
std::string shell_expansion_message(std::string_view candidate, std::string_view checkout);

}  // namespace korvane::guards
