// Reading merge-tree output, and real merges computed in memory.
#include "git/worktree/merge_tree.h"

#include <gtest/gtest.h>

#include "git_fixture.h"

namespace korvane::worktree {

// The parser is first fed handmade exit codes and texts without running git, then real merges and
// a failing git go through the same outcome type. That outcome is clean, conflicted or
// unsupported, and two helpers unpack it for the tests. The conflict prediction is checked on top
// of it: it turns the entries into a list of paths and an unsupported git into an error. This
// printer stands in the namespace of the entry type, outside the unnamed one, so that GoogleTest
// finds it when a comparison fails.
void PrintTo(const ConflictEntry& entry, std::ostream* out) {
  *out << entry.mode << " " << entry.object << " " << int(entry.stage) << " " << entry.path;
}

namespace {

using testing::GitRepoTest;
using testing::ScopedEnv;
namespace fs = std::filesystem;
using namespace std::string_literals;

// A wrong alternative records a test failure and yields an empty value, so the caller can read on
// without following a null pointer.
MergeTreeConflicted conflicted(const MergeTreeOutcome& outcome) {
  const auto* found = std::get_if<MergeTreeConflicted>(&outcome);
  EXPECT_NE(found, nullptr);
  return found != nullptr ? *found : MergeTreeConflicted{};
}

// The message must match too, so an unsupported outcome with any other text gives false.
bool unsupported(const MergeTreeOutcome& outcome) {
  const auto* found = std::get_if<MergeTreeUnsupported>(&outcome);
  return found != nullptr && found->message == kGitTooOldForMergeTree;
}

TEST(ParseMergeTree, CleanTakesTheFirstField) {
  // The s suffix keeps the NUL in the string; a plain literal turned into a string would end
  // before it.
  const auto clean = parse_merge_tree_output(0, "abc123\0"s, "");
  ASSERT_TRUE(std::holds_alternative<MergeTreeClean>(clean));
  EXPECT_EQ(std::get<MergeTreeClean>(clean).tree, "abc123");
  // Exit code 0 is not enough for a clean merge: a blank first field or one that is not UTF-8
  // gives no usable tree.
  EXPECT_TRUE(unsupported(parse_merge_tree_output(0, "  \n", "")));
  EXPECT_TRUE(unsupported(parse_merge_tree_output(0, "\xff\xfe\0"s, "")));
}

TEST(ParseMergeTree, ConflictRecordsUpToTheInformationalSection) {
  // The first field is the tree, then come records of mode, object and stage, a TAB and the path,
  // up to an empty record. What follows the empty record is messages and must not be read as
  // entries. The literals are split after each NUL because "\0" directly followed by a digit such
  // as 1 would be read as one longer octal escape.
  const std::string out =
      "tree1\0"
      "100644 aaa 1\tsrc/app.txt\0"
      "100644 bbb 2\tsrc/app.txt\0"
      "100644 ccc 12\ttwo-digit-stage\0"  // skipped
      "no tab here\0"                     // skipped
      "100644 ddd x\tletter-stage\0"      // skipped
      "100644  eee 3\textra-space\0"      // skipped: four pieces
      "100755 fff 3\tdir/with\ttab\0"     // path is everything after the first TAB
      "\0"
      "1\0src/app.txt\0Auto-merging\0CONFLICT (content): Merge conflict\0"s;
  const MergeTreeConflicted result = conflicted(parse_merge_tree_output(1, out, "some stderr\n"));
  EXPECT_EQ(result.tree, "tree1");
  EXPECT_EQ(result.stderr_text, "some stderr\n");
  EXPECT_EQ(result.entries, (std::vector<ConflictEntry>{{"100644", "aaa", "src/app.txt", 1},
                                                        {"100644", "bbb", "src/app.txt", 2},
                                                        {"100755", "fff", "dir/with\ttab", 3}}));
  // The two stages of src/app.txt become one path. The order is that of first appearance, as
  // sorting would put dir/ before src/.
  EXPECT_EQ(unique_paths(result.entries), (std::vector<std::string>{"src/app.txt", "dir/with\ttab"}));
}

TEST(ParseMergeTree, EmptyConflictOutputHasNoTreeAndNoEntries) {
  // Exit code 1 with no output and no error text still counts as a conflict. The same code with an
  // unknown-option error in the next test does not.
  const MergeTreeConflicted result = conflicted(parse_merge_tree_output(1, "", ""));
  EXPECT_FALSE(result.tree.has_value());
  EXPECT_TRUE(result.entries.empty());
}

TEST(ParseMergeTree, OldGitsAndOtherExitCodesAreUnsupported) {
  EXPECT_TRUE(unsupported(parse_merge_tree_output(129, "", "usage: git merge-tree <base> <b1> <b2>")));
  EXPECT_TRUE(unsupported(parse_merge_tree_output(1, "", "error: Unknown option `write-tree'")));
  // The usage text is recognised in capitals too, so the match does not depend on letter case.
  EXPECT_TRUE(unsupported(parse_merge_tree_output(1, "", "USAGE: GIT MERGE-TREE [options]")));
  EXPECT_TRUE(unsupported(parse_merge_tree_output(128, "", "fatal: refusing to merge unrelated histories")));
}

TEST(ConflictMessage, TextThenIndentedPaths) {
  // An empty text leaves no blank line before the heading, and an empty list of paths leaves out
  // the heading.
  EXPECT_EQ(conflict_message_with_paths("", {"p"}), "Conflicted paths:\n  p");
  EXPECT_EQ(conflict_message_with_paths("  CONFLICT here \n", {}), "CONFLICT here");
  EXPECT_EQ(conflict_message_with_paths("CONFLICT\n", {"a.txt", ".korvane/x.md"}),
            "CONFLICT\nConflicted paths:\n  a.txt\n  .korvane/x.md");
  EXPECT_EQ(conflict_message_with_paths("", {}), "");
}

TEST(ProjectFolderPaths, NeedTheFolderPrefix) {
  EXPECT_TRUE(is_project_folder_path(".korvane/a"));
  EXPECT_TRUE(is_project_folder_path(".korvane/"));
  // The slash is part of the prefix, so the bare folder name does not match, and neither does a
  // longer name that begins the same way.
  EXPECT_FALSE(is_project_folder_path(".korvane"));
  EXPECT_FALSE(is_project_folder_path(".korvane-worktrees/x"));
  EXPECT_FALSE(is_project_folder_path("src/.korvane/a"));
}

class MergeTreeRunTest : public GitRepoTest {};

TEST_F(MergeTreeRunTest, RealMergesCleanAndConflicted) {
  // The branch is made before main moves, so both sides later differ from one common commit.
  git({"branch", "feature/t1"});
  const std::string ours = commit_on("main", {{"src/app.txt", "one\nTWO-main\nthree\n"}});
  const std::string status = git({"status", "--porcelain"});
  const std::string clean = commit_on("feature/t1", {{"docs/new.md", "doc\n"}});
  const auto merged = run_merge_tree(repo_, ours, clean, {});
  ASSERT_TRUE(std::holds_alternative<MergeTreeClean>(merged));
  // A full SHA-1 id has 40 hex digits, so this shows that the new file can be found in the merged
  // tree.
  EXPECT_EQ(git({"rev-parse", std::get<MergeTreeClean>(merged).tree + ":docs/new.md"}).size(), 40u);

  // This commit goes on top of the clean one and changes the second line, which main changed as
  // well.
  const std::string theirs = commit_on("feature/t1", {{"src/app.txt", "one\nTWO-task\nthree\n"}});
  const MergeTreeConflicted result = conflicted(run_merge_tree(repo_, ours, theirs, {}));
  ASSERT_TRUE(result.tree.has_value());
  // One conflicted file gives three entries: stage 1 for the common base, 2 for ours and 3 for
  // theirs.
  ASSERT_EQ(result.entries.size(), 3u);
  EXPECT_EQ(result.entries[0].stage, 1);
  EXPECT_EQ(result.entries[2].stage, 3);
  EXPECT_EQ(predict_merge_conflicts(repo_, ours, theirs, {}).value(), (std::vector<std::string>{"src/app.txt"}));
  EXPECT_TRUE(predict_merge_conflicts(repo_, ours, clean, {}).value().empty());
  // Nothing was written: the checkout and its index are as they were.
  EXPECT_EQ(git({"status", "--porcelain"}), status);
}

TEST_F(MergeTreeRunTest, AnOldGitGivesTheVersionMessage) {
  testing::GitShim shim(root_ / "shim");
  ScopedEnv fail("KORVANE_GIT_SHIM_FAIL", "merge-tree");
  ScopedEnv code("KORVANE_GIT_SHIM_FAIL_CODE", "129");
  ScopedEnv text("KORVANE_GIT_SHIM_FAIL_STDERR", "usage: git merge-tree <base-tree> <branch1> <branch2>");
  EXPECT_TRUE(unsupported(run_merge_tree(repo_, "main", "main", {})));
  // The unsupported outcome turns into an error with the same message, not into an empty list,
  // which would mean that there are no conflicts.
  EXPECT_EQ(predict_merge_conflicts(repo_, "main", "main", {}).error(), kGitTooOldForMergeTree);
}

TEST_F(MergeTreeRunTest, RevisionsCannotBecomeOptions) {
  const auto predicted = predict_merge_conflicts(repo_, "--output=" + (root_ / "pwned").string(), "main", {});
  ASSERT_FALSE(predicted.has_value());
  // The error shows that git took the text as the name of a revision. Read as an option, it would
  // have named an output file.
  EXPECT_EQ(predicted.error(), "git merge-tree failed: merge-tree: --output=" + (root_ / "pwned").string() +
                                   " - not something we can merge");
  EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

}  // namespace
}  // namespace korvane::worktree
