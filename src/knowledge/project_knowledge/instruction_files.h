// The agent instruction files a repository carries: CLAUDE.md, .claude/CLAUDE.md,
// CLAUDE.local.md and the markdown files below .claude/rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::project_knowledge {

struct InstructionFile {
  std::string relative_path;  // "/"-separated
  std::string text;
};

// Readable UTF-8 files only, sorted by relative path byte by byte.
std::vector<InstructionFile> collect_instruction_files(const std::filesystem::path& root);
bool has_instruction_files(const std::filesystem::path& root);
// "- <path>" lines joined by "\n"; "- (no instruction files found)" when none.
std::string list_instruction_files_text(const std::filesystem::path& root);
// SHA-256 over each file's path, a zero byte, its text and a zero byte, in list
// order, as 64 lower-case hexadecimal digits; none without instruction files.
std::optional<std::string> ops_rules_source_hash(const std::filesystem::path& root);

}  // namespace korvane::project_knowledge
