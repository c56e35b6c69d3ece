// Instruction-file discovery and its source hash: names, order, depth, the files
// left out, and links that loop back or lead out of the project.
#include "knowledge/project_knowledge/instruction_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/digest/sha256_hex.h"
#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;

// Builds small project trees and checks the collected files, the printed list, the yes-or-no
// answer and the source hash against each other. The hash covers the relative path and text of the
// collected files in sorted order, so a file that is left out must not affect it, and a project
// with no collected files has no hash. Most tests therefore change the tree and compare either the
// list or the hash before and after.
class InstructionFilesTest : public TempFolderTest {
 protected:
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& file : collect_instruction_files(root_)) out.push_back(file.relative_path);
    return out;
  }
  // Takes the link's place first and its target second. The target is stored as given, so a
  // relative one resolves from the folder holding the link, not from root_. The parent folders are
  // made first because creating a link does not make them.
  void link(const std::string& relative, const fs::path& target) const {
    fs::create_directories((root_ / relative).parent_path());
    fs::create_symlink(target, root_ / relative);
  }
};

// The digest as it is described: each path, a zero byte, its text, a zero byte.
std::string expected_hash(const std::vector<std::pair<std::string, std::string>>& files) {
  // The zero bytes keep neighbouring fields apart: without them, path "ab" with text "c" and path
  // "a" with text "bc" would both digest as "abc". Files are taken in the order given, so callers
  // must list them sorted by path.
  std::string bytes;
  for (const auto& [path, text] : files) {
    bytes += path;
    bytes.push_back('\0');
    bytes += text;
    bytes.push_back('\0');
  }
  return digest::sha256_hex(bytes).value();
}

TEST_F(InstructionFilesTest, NoneGivesTheEmptyListTextAndNoHash) {
  folder(".claude/rules/empty");
  put(".claude/rules/notes.txt", "not markdown");
  EXPECT_TRUE(collect_instruction_files(root_).empty());
  EXPECT_FALSE(has_instruction_files(root_));
  EXPECT_EQ(list_instruction_files_text(root_), "- (no instruction files found)");
  // No files gives no value, not the digest of empty input, and a root that does not exist is
  // answered in the same way.
  EXPECT_EQ(ops_rules_source_hash(root_), std::nullopt);
  EXPECT_EQ(ops_rules_source_hash(root_ / "missing"), std::nullopt);
}

TEST_F(InstructionFilesTest, FixedNamesSortByPathAndHashTheirPathsAndTexts) {
  // Written in an order other than the sorted one, so the result shows real sorting. By bytes "."
  // comes before "C", and "CLAUDE.local.md" before "CLAUDE.md" because "l" comes before "m".
  put("CLAUDE.md", "a");
  put("CLAUDE.local.md", "b");
  put(".claude/CLAUDE.md", "c");
  EXPECT_TRUE(has_instruction_files(root_));
  EXPECT_EQ(list_instruction_files_text(root_), "- .claude/CLAUDE.md\n- CLAUDE.local.md\n- CLAUDE.md");
  const auto hash = ops_rules_source_hash(root_);
  ASSERT_TRUE(hash);
  EXPECT_EQ(*hash, expected_hash({{".claude/CLAUDE.md", "c"}, {"CLAUDE.local.md", "b"}, {"CLAUDE.md", "a"}}));
  // The same bytes digested elsewhere, so a fault in the digest helper shows too.
  EXPECT_EQ(*hash, "05fc2d7274658181c5349ef24605fecb7d2461d7729c24ca6610ce801a2149c6");
}

TEST_F(InstructionFilesTest, RulesWalkIsBoundedAtSixteenFoldersDown) {
  put(".claude/rules/a/b/rule.md", "two down");
  EXPECT_EQ(list_instruction_files_text(root_), "- .claude/rules/a/b/rule.md");

  // Sixteen "/d" steps below .claude/rules reach the deepest folder still read. in.md lies there
  // and is kept; out.md is one folder further down and is left out.
  std::string deep = ".claude/rules";
  for (int i = 0; i < 16; ++i) deep += "/d";
  put(deep + "/in.md", "kept");
  put(deep + "/d/out.md", "too deep");
  const auto files = collect_instruction_files(root_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].relative_path, ".claude/rules/a/b/rule.md");
  EXPECT_EQ(files[1].relative_path, deep + "/in.md");
  EXPECT_EQ(files[1].text, "kept");
}

TEST_F(InstructionFilesTest, FilesThatAreNotMarkdownTextTakeNoPartInTheHash) {
  put("CLAUDE.md", "rules");
  put(".claude/rules/style.md", "style");
  const auto before = ops_rules_source_hash(root_);
  // Without this check, two absent hashes would compare equal further down and the test would pass
  // without proving anything.
  ASSERT_TRUE(before);
  EXPECT_EQ(*before, expected_hash({{".claude/rules/style.md", "style"}, {"CLAUDE.md", "rules"}}));

  // Only the exact lower-case ".md" extension counts. A file named just ".md" has a stem and no
  // extension under std::filesystem.
  put(".claude/rules/UPPER.MD", "upper-case extension");
  put(".claude/rules/Mixed.Md", "mixed-case extension");
  put(".claude/rules/binary.md", "\xff\xfe not text");
  put(".claude/rules/.md", "no extension at all");
  // Even a fixed name is left out when its text is not valid UTF-8: 0xC3 needs a continuation byte
  // and 0x28 is not one.
  put("CLAUDE.local.md", "bad \xc3\x28 sequence");
  EXPECT_EQ(ops_rules_source_hash(root_), before);
  // Rewriting files that were left out shows that their texts, and not just their names, stay out
  // of the hash.
  put(".claude/rules/UPPER.MD", "changed");
  put(".claude/rules/binary.md", "\xff changed");
  EXPECT_EQ(ops_rules_source_hash(root_), before);
  EXPECT_EQ(list_instruction_files_text(root_), "- .claude/rules/style.md\n- CLAUDE.md");
}

TEST_F(InstructionFilesTest, RenamingAFileChangesTheHashThoughItsTextStays) {
  put(".claude/rules/testing.md", "Run the tests.");
  const auto before = ops_rules_source_hash(root_);
  fs::rename(root_ / ".claude/rules/testing.md", root_ / ".claude/rules/tests.md");
  const auto after = ops_rules_source_hash(root_);
  ASSERT_TRUE(before && after);
  EXPECT_NE(*before, *after);
  EXPECT_EQ(*after, expected_hash({{".claude/rules/tests.md", "Run the tests."}}));
}

TEST_F(InstructionFilesTest, LinksLoopingBackAreWalkedOnceAndEachFileListedOnce) {
  put(".claude/rules/top.md", "top");
  put(".claude/rules/sub/inner.md", "inner");
  // "self" and "up" both lead back to .claude/rules, and "root" climbs three levels to the project
  // root, from which the rules can be reached again. Without a record of folders already walked,
  // top.md would also appear under paths such as .claude/rules/self/top.md.
  link(".claude/rules/self", ".");
  link(".claude/rules/sub/up", "..");
  link(".claude/rules/sub/root", "../../..");
  const auto listed = paths();
  ASSERT_EQ(listed.size(), 2u) << list_instruction_files_text(root_);
  EXPECT_EQ(listed, (std::vector<std::string>{".claude/rules/sub/inner.md", ".claude/rules/top.md"}));
  EXPECT_TRUE(has_instruction_files(root_));
}

TEST_F(InstructionFilesTest, LinksInsideTheProjectAreFollowedAndLinksLeavingItAreNot) {
  support::TempFolder outside;
  support::write_text(outside.path() / "secret.md", "outside text");
  support::write_text(outside.path() / "docs/other.md", "outside folder");
  put("docs/shared.md", "shared inside");

  link("CLAUDE.md", outside.path() / "secret.md");
  link(".claude/rules/leak.md", outside.path() / "secret.md");
  // A relative target that climbs out of the project has to be caught as well as an absolute one,
  // so the decision must rest on where the link ends up.
  link(".claude/rules/relative-leak.md", fs::relative(outside.path() / "secret.md", root_ / ".claude/rules"));
  link(".claude/rules/outside-folder", outside.path() / "docs");
  link(".claude/rules/broken.md", root_ / "nowhere.md");
  // Resolved from .claude/rules, two steps up reach the project root. This link and
  // CLAUDE.local.md share one target, and both are listed, each under its own path with the same
  // text.
  link(".claude/rules/shared.md", "../../docs/shared.md");
  link("CLAUDE.local.md", "docs/shared.md");

  const auto files = collect_instruction_files(root_);
  ASSERT_EQ(files.size(), 2u) << list_instruction_files_text(root_);
  EXPECT_EQ(files[0].relative_path, ".claude/rules/shared.md");
  EXPECT_EQ(files[0].text, "shared inside");
  EXPECT_EQ(files[1].relative_path, "CLAUDE.local.md");
  EXPECT_EQ(files[1].text, "shared inside");
}

TEST_F(InstructionFilesTest, AClaudeFolderLeadingOutOfTheProjectIsNotRead) {
  support::TempFolder outside;
  // The outside folder offers both a fixed name and a rule file, so neither way of finding files
  // may pass through the linked .claude.
  support::write_text(outside.path() / "CLAUDE.md", "outside");
  support::write_text(outside.path() / "rules/rule.md", "outside rule");
  fs::create_symlink(outside.path(), root_ / ".claude");
  EXPECT_TRUE(collect_instruction_files(root_).empty());
  EXPECT_FALSE(has_instruction_files(root_));
  EXPECT_EQ(ops_rules_source_hash(root_), std::nullopt);
}

}  // namespace
}  // namespace korvane::project_knowledge
