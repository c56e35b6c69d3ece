// Path helpers of the guards: component comparison, lexical normalising, and
// resolution of paths that may not exist yet, over real files, links and hard links.
#include "agents/guards/hook_paths.h"

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

TEST(PathWithin, ComparesComponentByComponent) {
  struct Case {
    std::string_view path, folder;
    bool within;
  };
  const Case cases[] = {
      {"/a/b/c", "/a/b", true},   {"/a/b", "/a/b", true},       // a folder is within itself
      {"/a/b/", "/a/b", true},    {"/a//b/./c", "/a/b", true},  // repeated separators and "." count for nothing
      {"/a/bc", "/a/b", false},                                 // not a text prefix
      {"/a", "/a/b", false},      {"/A/b/c", "/a/b", false},    // names compare byte for byte
      {"a/b", "/a/b", false},                                   // relative is not absolute
      {"/a/b", "a/b", false},     {"a/b/c", "a/b", true},
      {"/a/b\\c", "/a/b", false},                           // a backslash is part of a name here
      {"/a/b\\c", "/a", true},    {"/a/../b", "/a", true},  // ".." is only a name to the comparison
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

TEST(PathWithin, StripGivesTheRest) {
  auto rest = strip_folder("/p//key/memory/x.md", "/p/");
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, (std::vector<std::string_view>{"key", "memory", "x.md"}));
  EXPECT_EQ(strip_folder("/p", "/p")->size(), 0u);
  EXPECT_FALSE(strip_folder("/q/x", "/p"));
}

TEST(NormalizeLexically, WalksTheComponents) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b//c/", "/a/b/c"},
      {"/../../x", "/x"},  // nothing is removed at the root
      {"/a/b/../../..", "/"},
      {"a/../../b", "../b"},  // a relative path keeps what reaches above it
      {"../../x/..", "../.."},
      {"a/b/..", "a"},
      {"./x", "x"},
      {"C:\\proj\\..\\x", "C:\\proj\\..\\x"},  // one name on this platform
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_lexically(c.in), c.out) << c.in;
}

TEST(FinalComponent, IsTheLastName) {
  EXPECT_EQ(final_component("/x/tasks/t1"), "t1");
  EXPECT_EQ(final_component("/x/tasks/t1/"), "t1");
  EXPECT_EQ(final_component("/x/tasks/t1/."), "t1");
  EXPECT_EQ(final_component("t1"), "t1");
  EXPECT_FALSE(final_component("/"));
  EXPECT_FALSE(final_component(""));
  EXPECT_FALSE(final_component("/x/.."));
}

class ResolveTargets : public testing::GuardTest {};

TEST_F(ResolveTargets, ResolvesWhatExistsAndAppendsWhatAWriteWouldCreate) {
  const std::string real = make_dir("real/sub");
  make_file("real/sub/file.txt");
  make_link("view", root_ + "/real");
  make_link("deep", root_ + "/real/sub");
  make_link("real/sub/dangling", root_ + "/real/made-later.txt");
  make_link("real/sub/dangling-rel", "../rel-target.txt");
  make_link("real/sub/dangling-dir", root_ + "/elsewhere/new-dir");
  make_link("real/sub/loop-a", root_ + "/real/sub/loop-b");
  make_link("real/sub/loop-b", root_ + "/real/sub/loop-a");

  using Targets = std::vector<std::string>;
  struct Case {
    std::string path;
    Targets targets;
  };
  const std::string r = root_;
  const Case cases[] = {
      {r + "/real/sub/file.txt", {r + "/real/sub/file.txt"}},
      {r + "/view/sub/file.txt", {r + "/real/sub/file.txt"}},  // links resolved
      {r + "/view/sub/new.txt", {r + "/real/sub/new.txt"}},    // missing file, existing parent
      {r + "/view/sub/../sub/x", {r + "/real/sub/x"}},
      {r + "/real/missing/new.txt", {r + "/real/missing/new.txt"}},    // missing folders appended
      {r + "/real/sub/nope/../file.txt", {r + "/real/sub/file.txt"}},  // a missing name and ".."
      {r + "/view/a/b/../../sub/./x", {r + "/real/sub/x"}},
      {r + "/real/sub/new/", {r + "/real/sub/new"}},
      {r + "/real/sub/file.txt/..", {r + "/real/sub"}},
      // A link and "..": normalised first it is a sibling of the link, walked it leaves the target.
      {r + "/deep/../x", {r + "/x", r + "/real/x"}},
      {r + "/real/sub/dangling", {r + "/real/made-later.txt"}},  // a write follows the link
      {r + "/real/sub/dangling-rel", {r + "/real/rel-target.txt"}},
      {r + "/real/sub/dangling-dir/a/b.txt", {r + "/elsewhere/new-dir/a/b.txt"}},
      {r + "/view/sub/dangling-dir/../c.txt", {r + "/real/sub/c.txt", r + "/elsewhere/c.txt"}},
      {r + "/real/sub/loop-a", {}},
      {r + "/real/sub/loop-a/x/../y", {}},
      {"new.txt", {}},  // bare name: no parent
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_targets(c.path), c.targets) << c.path;
  EXPECT_EQ(canonical_form(r + "/view/sub"), real);
  EXPECT_FALSE(canonical_form(r + "/view/none"));
}

TEST_F(ResolveTargets, AHardLinkIsTheSameFile) {
  const std::string state = make_file("task/state.json");
  const std::string other = make_file("task/other.json");
  const std::string hard = root_ + "/elsewhere.json";
  std::filesystem::create_hard_link(state, hard);
  EXPECT_TRUE(same_file(hard, state));
  EXPECT_TRUE(same_file(state, state));
  EXPECT_FALSE(same_file(other, state));
  EXPECT_FALSE(same_file(root_ + "/missing", state));
  EXPECT_FALSE(same_file(root_ + "/missing", root_ + "/missing"));
}

}  // namespace
}  // namespace korvane::guards
