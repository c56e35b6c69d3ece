// Instruction-file discovery: names, order, depth and unreadable files.
#include "project_knowledge/instruction_files.h"

#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

using InstructionFilesTest = TempFolderTest;

TEST_F(InstructionFilesTest, FixedNamesSortByPath) {
  EXPECT_EQ(list_instruction_files_text(root_), "- (no instruction files found)");
  EXPECT_FALSE(has_instruction_files(root_));
  put("CLAUDE.md", "a");
  put("CLAUDE.local.md", "b");
  put(".claude/CLAUDE.md", "c");
  EXPECT_EQ(list_instruction_files_text(root_), "- .claude/CLAUDE.md\n- CLAUDE.local.md\n- CLAUDE.md");
}

TEST_F(InstructionFilesTest, RulesWalkIsBoundedAndSkipsWhatIsNotMarkdownText) {
  std::string deep = ".claude/rules";
  for (int i = 0; i < 16; ++i) deep += "/d";
  put(deep + "/in.md", "kept");
  put(deep + "/d/out.md", "too deep");
  put(".claude/rules/UPPER.MD", "x");
  put(".claude/rules/binary.md", "\xff");
  put(".claude/rules/a/b/rule.md", "x");
  const auto files = collect_instruction_files(root_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].relative_path, ".claude/rules/a/b/rule.md");
  EXPECT_EQ(files[1].relative_path, deep + "/in.md");
  EXPECT_EQ(files[1].text, "kept");
}

}  // namespace
}  // namespace korvane::project_knowledge
