// The repository scanner: what a folder holds before it is opened or set up as
// a project. A scan only reads; every probe that fails gives its empty value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::project_knowledge {

struct ProjectScan {
  std::string path;
  bool has_korvane = false;
  bool has_claude = false;
  std::uint64_t task_count = 0;
  std::vector<std::string> languages;
  std::vector<std::string> frameworks;
  std::optional<std::string> test_runner;
  std::optional<std::string> run_command;
  std::optional<std::string> ci_cd;
  bool has_claude_md = false;
  bool has_claude_skills = false;
  std::vector<std::string> mcp_servers;
  std::optional<std::string> git_branch;
  bool git_dirty = false;
  std::optional<std::string> git_remote_url;

  bool operator==(const ProjectScan&) const = default;
};

// Fails only with "Path is not a directory: <root>".
Result<ProjectScan> scan_project(const std::filesystem::path& root, const worktree::GitTimeLimits& limits);

// `hasClaudeSkills`: an entry named .claude in the root, file or folder alike.
bool has_claude_entry(const std::filesystem::path& root);

// The fifteen keys in order, every key present, absent texts as null; compact.
std::string project_scan_json(const ProjectScan& scan);

// The MCP server names `<home>/.claude.json` configures for the project whose
// root text is `root_text` (global and project servers, less the disabled
// ones), sorted and unique; empty when the file is missing or not JSON.
std::vector<std::string> configured_mcp_servers(const std::filesystem::path& home, const std::string& root_text);

}  // namespace korvane::project_knowledge
