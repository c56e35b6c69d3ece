// The default project profile and the default check.
#include "knowledge/project_knowledge/project_profile.h"

#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

using ProjectProfileTest = TempFolderTest;

// These are the exact bytes that come before the sections, including the blank line that closes
// the head. The sentence that marks a default profile stands on the third line, inside the range
// the default check reads.
constexpr std::string_view kHead =
    "# Project Profile\n\n> This is a default project profile. Run project setup to populate it with your "
    "project's actual stack, conventions, and structure.\n\n";

// Empty fields leave out their headings as well, so a scan that found nothing is byte for byte the
// head. Writing that text back as project.md ties the generator to the check: what the one
// produces the other must recognise.
TEST_F(ProjectProfileTest, AnEmptyScanGivesTheHeadOnlyAndCountsAsDefault) {
  const std::string text = default_project_profile_markdown(ProjectScan{});
  EXPECT_EQ(text, kHead);
  put("project.md", text);
  EXPECT_TRUE(project_profile_is_default(root_));
}

// Labels keep the order of the scan, so rust stays before python instead of being sorted.
TEST_F(ProjectProfileTest, SectionsInOrder) {
  ProjectScan scan;
  scan.languages = {"rust", "python"};
  scan.frameworks = {"tauri"};
  scan.test_runner = "cargo-test";
  scan.ci_cd = "github-actions";
  scan.git_remote_url = "git@host:a/b.git";
  scan.has_claude_skills = true;
  scan.mcp_servers = {"x"};
  scan.run_command = "cargo run";  // never shown
  EXPECT_EQ(default_project_profile_markdown(scan),
            std::string(kHead) +
                "## Languages\n\n- rust\n- python\n\n## Frameworks\n\n- tauri\n\n## Test Runner\n\n- cargo-test\n\n"
                "## CI/CD\n\n- github-actions\n\n## Repository\n\n- git@host:a/b.git\n\n"
                "## Capabilities\n\n- .claude/ directory\n- MCP servers\n\n");
}

TEST_F(ProjectProfileTest, DefaultCheck) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool is_default;
  };
  // A file that is missing or not valid text counts as default, while one that reads as empty does
  // not. The marker may stand inside other words on line two, but on line four it is not found,
  // which is where three lines of front matter push it.
  const Case cases[] = {
      {"missing", std::nullopt, true},
      {"empty", "", false},
      {"not UTF-8", "\xff\xfe", true},
      {"marker on line two inside words", "# P\r\n  x > This is a default project profile. more\n", true},
      {"marker on line four", "a\nb\nc\n> This is a default project profile.\n", false},
      {"agent profile with front matter", "---\nx: 1\n---\n> This is a default project profile.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must go, or a case without text would read it; removing a file
    // that is not there is no error.
    std::filesystem::remove(root_ / "project.md");
    if (c.text) put("project.md", *c.text);
    EXPECT_EQ(project_profile_is_default(root_), c.is_default);
  }
}

}  // namespace
}  // namespace korvane::project_knowledge
