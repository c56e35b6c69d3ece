// The chat agent's project context: the profile and the five memory views,
// their placeholders and the 16000-character cut.
#include <gtest/gtest.h>

#include "pipeline/stage_prompt/prompt_project.h"
#include "pipeline/stage_prompt/project_context.h"

namespace korvane::stage_prompt::testing {
namespace {

// Nothing is written under `.korvane`, so both halves collapse to a one-line placeholder. Memory
// gets a single sentence here, without its five headings.
TEST(ProjectContextTest, NothingOnDiskGivesBothPlaceholders) {
  PromptProject project;
  EXPECT_EQ(project_context_block(project.root()),
            "## Project Profile\n\n_No project profile yet — `.korvane/project.md` is missing or empty._\n\n"
            "## Project Memory\n\n_No memory yet — every file under `.korvane/memory/` is missing or empty._");
}

TEST(ProjectContextTest, BlankProfileCountsAsMissingAndOneViewShowsAllFive) {
  PromptProject project;
  // Spaces, a tab and line breaks make a file that exists but is blank, and it gets the same
  // placeholder as a missing one. The blank mistakes view below is treated likewise.
  project.write(".korvane/project.md", "\n  \n\t\n");
  // The view's own final newline is kept and the separator adds two more, hence the three line
  // breaks before Workflows.
  project.write(".korvane/memory/decisions.md", "# Decisions\n\n- Use REST.\n");
  project.write(".korvane/memory/mistakes.md", "   \n");
  EXPECT_EQ(project_context_block(project.root()),
            "## Project Profile\n\n_No project profile yet — `.korvane/project.md` is missing or empty._\n\n"
            "## Project Memory\n"
            "### Facts\n\n_None yet._\n\n"
            "### Preferences\n\n_None yet._\n\n"
            "### Decisions\n# Decisions\n\n- Use REST.\n\n\n"
            "### Workflows\n\n_None yet._\n\n"
            "### Mistakes\n\n_None yet._");
}

TEST(ProjectContextTest, ProfileIsInsertedAsRead) {
  PromptProject project;
  // The leading newline becomes the blank line under the heading, and the trailing one adds to the
  // separator. Trimming the profile would break this match.
  project.write(".korvane/project.md", "\nA shop.\n");
  EXPECT_TRUE(
      project_context_block(project.root()).starts_with("## Project Profile\n\nA shop.\n\n\n## Project Memory"));
}

TEST(ProjectContextTest, TruncationCountsCodePoints) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string suffix = "\n\n... (truncated, see .korvane/project.md for full content)";
  std::string wide_16000, wide_16001;
  for (int i = 0; i < 16000; ++i) wide_16000 += "é";
  // One character past the limit: 16001 characters in 32003 bytes, since "é" takes two bytes and
  // "€" three. A limit counted in bytes would already cut wide_16000.
  wide_16001 = wide_16000 + "€";
  const std::vector<Case> cases{
      {std::string(16000, 'a'), std::string(16000, 'a')},
      {std::string(20000, 'a'), std::string(16000, 'a') + suffix},
      {wide_16000, wide_16000},  // 32000 bytes, 16000 characters: not cut
      {wide_16001, wide_16000 + suffix},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(truncate_for_context(c.text, ".korvane/project.md"), c.expected) << c.text.size();
}

TEST(ProjectContextTest, LongProfileAndMemoryAreCutWithTheirLabels) {
  PromptProject project;
  project.write(".korvane/project.md", std::string(20000, 'p'));
  // Facts is the first view, so the cut falls inside it.
  project.write(".korvane/memory/project-facts.md", std::string(17000, 'f'));
  const std::string text = project_context_block(project.root());
  EXPECT_NE(text.find("## Project Profile\n" + std::string(16000, 'p') +
                      "\n\n... (truncated, see .korvane/project.md for full content)\n\n## Project Memory\n"),
            std::string::npos);
  // The text ends with the label, not with the placeholder of the Mistakes view, so the limit
  // applies to the joined memory views and drops the ones behind the cut.
  EXPECT_TRUE(text.ends_with("\n\n... (truncated, see .korvane/memory/ for full content)"));
}

}  // namespace
}  // namespace korvane::stage_prompt::testing
