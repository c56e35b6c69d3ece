// The root .gitignore matcher: rule tables against paths, and the file loader.
#include "git/gitignore/gitignore_matcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace korvane::gitignore {
namespace {

namespace fs = std::filesystem;

// is_dir has to be stated because the paths are only text: under the rule "target/", the path
// "target" is ignored as a folder but not as a file.
struct Case {
  const char* rules;
  const char* path;
  bool is_dir;
  Match expected;
};

// Lets a failed comparison print a word instead of a number. The switch has no default, so
// compilers that check enum switches can point out a new enumerator; "?" covers values outside the
// enum.
const char* name_of(Match match) {
  switch (match) {
    case Match::none: return "none";
    case Match::ignore: return "ignore";
    case Match::whitelist: return "whitelist";
  }
  return "?";
}

// Tells whitelist from none: the first means a "!" rule decided, the second that no rule matched.
// A path may also be decided by a parent: "target/debug/app.exe" matches neither rule by its own
// name, but its parent "target" matches "target/" and the answer is ignore.
TEST(GitignoreMatcher, AnswersPathsAndTheirParents) {
  const Case cases[] = {
      // A folder rule and a suffix rule.
      {"target/\n*.log\n", "target", true, Match::ignore},
      {"target/\n*.log\n", "target/debug/app.exe", false, Match::ignore},
      {"target/\n*.log\n", "target", false, Match::none},
      {"target/\n*.log\n", "a/b.log", false, Match::ignore},
      {"target/\n*.log\n", "src/target/x", false, Match::ignore},
      // The last matching rule decides; "!" keeps.
      {"*.log\n!keep.log\n", "keep.log", false, Match::whitelist},
      {"*.log\n!keep.log\n", "sub/keep.log", false, Match::whitelist},
      {"!keep.log\n*.log\n", "keep.log", false, Match::ignore},
      {"*.log\n!keep.log\n", "other.log", false, Match::ignore},
      // Anchoring: a leading or inner "/".
      {"/build\n", "build", true, Match::ignore},
      {"/build\n", "sub/build", true, Match::none},
      {"doc/*.txt\n", "doc/a.txt", false, Match::ignore},
      {"doc/*.txt\n", "doc/x/a.txt", false, Match::none},
      {"doc/*.txt\n", "x/doc/a.txt", false, Match::none},
      // "**" forms.
      {"**/logs\n", "a/b/logs", true, Match::ignore},
      {"a/**/b\n", "a/b", false, Match::ignore},
      {"a/**/b\n", "a/x/y/b", false, Match::ignore},
      {"abc/**\n", "abc", true, Match::none},
      {"abc/**\n", "abc/x/y", false, Match::ignore},
      {"a**b\n", "axyb", false, Match::ignore},
      {"a**b\n", "ax/yb", false, Match::none},
      // "*", "?" and classes stop at "/".
      {"/a*\n", "ab/c", false, Match::ignore},  // by the parent "ab"
      {"/a?c\n", "a/c", false, Match::none},
      {"[0-9][!a]\n", "7b", false, Match::ignore},
      {"[0-9][!a]\n", "7a", false, Match::none},
      {"{foo,bar}.tmp\n", "bar.tmp", false, Match::ignore},
      // Comments, blanks, escapes, trailing blanks, case.
      {"# note\n\n   \n", "# note", false, Match::none},
      {"\\#hash\n", "#hash", false, Match::ignore},
      {"\\!bang\n", "!bang", false, Match::ignore},
      {"name   \n", "name", false, Match::ignore},
      {"name\\ \n", "name ", false, Match::ignore},
      {"Name\n", "name", false, Match::none},
      {"node_modules/\r\n", "web/node_modules/x/y.js", false, Match::ignore},
      // A re-included file inside an ignored folder: the nearest answer wins.
      {"build/\n!build/keep.txt\n", "build/keep.txt", false, Match::whitelist},
      {"build/\n!build/keep.txt\n", "build/other.txt", false, Match::ignore},
  };
  for (const Case& c : cases) {
    // Each row gets its own matcher, so rows cannot affect one another. The root is only a name
    // here, as the rules come from the string.
    auto matcher = GitignoreMatcher::parse("/repo", c.rules);
    // A row that does not parse ends the test, because the next line dereferences the matcher. A
    // wrong answer, in contrast, is noted and the remaining rows still run.
    ASSERT_TRUE(matcher) << c.rules << ": " << matcher.error();
    EXPECT_STREQ(name_of(matcher->matched_path_or_any_parents(c.path, c.is_dir)), name_of(c.expected))
        << "rules " << testing::PrintToString(c.rules) << " path " << c.path;
  }
}

// The root must match by whole path parts: "/home/me/repo2" starts with the same characters as
// "/home/me/repo" but lies outside it. The root folder itself is not ignored either. The relative
// root is written with "./" and still works with a path that lacks it.
TEST(GitignoreMatcher, TakesAbsolutePathsBelowTheRootOnly) {
  auto matcher = GitignoreMatcher::parse("./repo/root", "*.log\n");
  ASSERT_TRUE(matcher);
  auto absolute = GitignoreMatcher::parse("/home/me/repo", "/out\n");
  ASSERT_TRUE(absolute);
  EXPECT_TRUE(absolute->is_ignored("/home/me/repo/out/x.o", false));
  EXPECT_FALSE(absolute->is_ignored("/home/me/repo2/out/x.o", false));
  EXPECT_FALSE(absolute->is_ignored("/home/me/repo", true));
  EXPECT_TRUE(matcher->is_ignored("repo/root/a.log", false));
}

TEST(GitignoreMatcher, RejectsInvalidGlobsWithTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"ok\n{a\n", "line 2: error parsing glob '{a': unclosed alternate group; missing '}'"},
      {"a}\n", "line 1: error parsing glob 'a}': unopened alternate group; missing '{'"},
      {"{a,{b}}\n", "line 1: error parsing glob '{a,{b}}': nested alternate groups are not allowed"},
      {"[abc\n", "line 1: error parsing glob '[abc': unclosed character class; missing ']'"},
      {"[z-a]\n", "line 1: error parsing glob '[z-a]': invalid range; 'z' > 'a'"},
      {"x\\", "line 1: error parsing glob 'x\\': dangling '\\'"},
      {"ok\n\xff\n", "line 2: stream did not contain valid UTF-8"},
  };
  for (const auto& [rules, message] : cases) {
    auto matcher = GitignoreMatcher::parse("/repo", rules);
    // The error may be read only when parsing failed, so an unexpected success has to stop the
    // test here.
    ASSERT_FALSE(matcher) << rules;
    EXPECT_EQ(matcher.error(), message);
  }
}

// The path holds no "b", so the rule can never match. A matcher that retries every way of placing
// the stars over 400 characters would run practically without end; no time is asserted, so such a
// matcher shows up as a hanging test.
TEST(GitignoreMatcher, StaysFastOnManyStars) {
  auto matcher = GitignoreMatcher::parse("/repo", "*a*a*a*a*a*a*a*a*a*a*b\n");
  ASSERT_TRUE(matcher);
  EXPECT_FALSE(matcher->is_ignored(std::string(400, 'a'), false));
}

// Gives each test a fresh folder on disk, because the loader reads a real file rather than a
// string.
class LoadGitignore : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-gitignore-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and root_ is
    // taken from it only after success.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // googletest calls this after a failed test too, so the folder does not stay behind.
  void TearDown() override { fs::remove_all(root_); }
  // Replaces any earlier content. The temporary stream closes at the end of the statement, so the
  // text is in the file before the loader opens it, and binary mode keeps line breaks as given.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  fs::path root_;
};

// The log file in "sub" shows that root rules reach into subfolders, and the text file there shows
// that the nested rule file is not read.
TEST_F(LoadGitignore, ReadsOnlyTheRootFile) {
  write(".gitignore", "*.log\n");
  write("sub/.gitignore", "*.txt\n");
  auto matcher = load_gitignore_matcher(root_);
  ASSERT_TRUE(matcher);
  EXPECT_TRUE(matcher->is_ignored(root_ / "sub/a.log", false));
  EXPECT_FALSE(matcher->is_ignored(root_ / "sub/a.txt", false));
}

// Both failures give no matcher and one warning, compared in full. googletest allows one stderr
// capture at a time, so each is fetched before the next begins. The second load gives a different
// message, so the file is read anew on each call.
TEST_F(LoadGitignore, WarnsAndGivesNoneForAMissingOrInvalidFile) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_gitignore_matcher(root_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Failed to read .gitignore at " +
                                                        (root_ / ".gitignore").string() +
                                                        ": No such file or directory (os error 2)\n");

  // The first rule is valid, yet the result is still empty: there is no matcher built from the
  // good lines alone.
  write(".gitignore", "*.log\n{a\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_gitignore_matcher(root_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Failed to read .gitignore at " + (root_ / ".gitignore").string() +
                ": line 2: error parsing glob '{a': unclosed alternate group; missing '}'\n");
}

}  // namespace
}  // namespace korvane::gitignore
