// The default profile text and the test that tells it from an agent's profile.
#include "knowledge/project_knowledge/project_profile.h"

#include "base/read_text_file.h"
#include "base/text_lines.h"

namespace korvane::project_knowledge {
namespace {

// Builds a markdown profile from a scan and later recognises such a file by its marker. The title
// and a blank line put the marker on the third line, the last one the check looks at, so any text
// added above it would make a default profile pass for a written one.
void append_section(std::string& text, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) return;
  text += "## ";
  text += heading;
  text += "\n\n";
  for (const auto& item : items) text += "- " + item + "\n";
  text += "\n";
}

}  // namespace

std::string default_project_profile_markdown(const ProjectScan& scan) {
  std::string text = "# Project Profile\n\n";
  text += kDefaultProfileMarker;
  text += " Run project setup to populate it with your project's actual stack, conventions, and structure.\n\n";
  append_section(text, "Languages", scan.languages);
  append_section(text, "Frameworks", scan.frameworks);
  if (scan.test_runner) append_section(text, "Test Runner", {*scan.test_runner});
  if (scan.ci_cd) append_section(text, "CI/CD", {*scan.ci_cd});
  if (scan.git_remote_url) append_section(text, "Repository", {*scan.git_remote_url});
  std::vector<std::string> capabilities;
  if (scan.has_claude_md) capabilities.emplace_back("CLAUDE.md");
  if (scan.has_claude_skills) capabilities.emplace_back(".claude/ directory");
  // Only the presence of servers is told here; their names stay out of the profile.
  if (!scan.mcp_servers.empty()) capabilities.emplace_back("MCP servers");
  append_section(text, "Capabilities", capabilities);
  return text;
}

bool project_profile_is_default(const std::filesystem::path& korvane_dir) {
  auto text = read_text_file(korvane_dir / "project.md");
  if (!text) return true;
  // The lines are views into text, which must stay alive and unchanged while they are searched.
  const std::vector<std::string_view> lines = split_lines(*text);
  // The bound on i lets a shorter file through, and a marker quoted further down in a written
  // profile does not count.
  for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
    if (lines[i].find(kDefaultProfileMarker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace korvane::project_knowledge
