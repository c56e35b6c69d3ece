// The project context of a chat agent: the project profile and the five memory
// views, each block cut at 16000 characters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::stage_prompt {

// Never fails; a missing or blank profile or memory says so in a placeholder line.
std::string project_context_block(const std::filesystem::path& repo_root);

// The text itself up to 16000 characters (code points); past that its first
// 16000 characters, a blank line and "... (truncated, see {label} for full content)".
std::string truncate_for_context(std::string_view text, std::string_view label);

}  // namespace korvane::stage_prompt
