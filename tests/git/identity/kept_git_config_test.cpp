// Reading git's configuration listing, the files behind it, and keeping it while
// they stay unchanged: real git on a real repository, its children counted.
#include "git/identity/kept_git_config.h"

#include <gtest/gtest.h>

#include "git/identity/github_handle.h"
#include "git/worktree/git_fixture.h"
#include "store/state/state.h"

namespace korvane::identity {
namespace {

namespace fs = std::filesystem;
using worktree::testing::GitCallRecorder;
using worktree::testing::ScopedEnv;
using worktree::testing::write_text;

// Listing bytes of (scope, origin, setting) fields, each ended by NUL as git ends them.
std::string listing(const std::vector<std::vector<std::string>>& fields) {
  std::string bytes;
  for (const auto& entry : fields) {
    // The terminator is added as a character. Appending the string literal "\0" would add nothing,
    // because it reads as an empty C string.
    for (const auto& field : entry) bytes += field + '\0';
  }
  return bytes;
}

TEST(ParseGitConfigListing, EntriesValuesAndTheLastOneWins) {
  // The first line break separates key from value, so later ones belong to the value: the second
  // user.name yields "Second\nLine". A setting with no line break has no value, while one that
  // ends in a line break has an empty value.
  const auto entries = parse_git_config_listing(listing({{"global", "file:/h/.gitconfig", "user.name\nFirst Name"},
                                                         {"local", "file:.git/config", "core.bare\nfalse"},
                                                         {"local", "file:.git/config", "user.name\nSecond\nLine"},
                                                         {"local", "file:.git/config", "user.flag"},
                                                         {"command", "command line:", "user.email\n"}}));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[0], (GitConfigEntry{"global", "file:/h/.gitconfig", "user.name", "First Name"}));
  EXPECT_EQ((*entries)[3].value, std::nullopt);
  EXPECT_EQ(last_git_config_value(*entries, "user.name"), "Second\nLine");
  // The parsed entry keeps the difference between no value and an empty one, but this lookup
  // answers an empty string for both. Only a key that is absent gives nullopt.
  EXPECT_EQ(last_git_config_value(*entries, "user.flag"), "");
  EXPECT_EQ(last_git_config_value(*entries, "user.email"), "");
  EXPECT_EQ(last_git_config_value(*entries, "user.missing"), std::nullopt);
  // An empty listing is valid and holds no entries, which differs from the nullopt returned for
  // broken input below.
  EXPECT_EQ(parse_git_config_listing(""), std::vector<GitConfigEntry>{});

  // The first listing ends inside its setting without a closing NUL, the second stops after the
  // origin, and the third has an empty key. The explicit lengths are needed because a string built
  // from the pointer alone would end at the first NUL.
  for (const std::string& broken :
       {std::string("local\0file:.git/config\0user.name\nX", 33), std::string("local\0file:.git/config\0", 23),
        listing({{"local", "file:.git/config", "\nvalue"}})}) {
    EXPECT_EQ(parse_git_config_listing(broken), std::nullopt) << broken;
  }
}

TEST(FilesBehindGitConfig, OriginsPlacesAndIncludes) {
  const GitConfigPlaces places{
      .home = fs::path("/h"), .global_files = {"/h/.gitconfig"}, .system_file = "/etc/gitconfig"};
  // A relative include is resolved from the folder of the file that names it: work.inc in
  // /h/.gitconfig becomes /h/work.inc. The home prefix uses places.home, and the origin
  // .git/config is taken from /r. Conditional includes are listed whether or not their condition
  // holds.
  const auto files = files_behind_git_config(
      {{"global", "file:/h/.gitconfig", "include.path", "~/more.inc"},
       {"global", "file:/h/.gitconfig", "includeif.gitdir:/w/.path", "work.inc"},
       {"local", "file:.git/config", "include.path", "../shared.inc"},
       {"local", "file:.git/config", "includeif.hasconfig:remote.*.url:x.path", "/abs/remote.inc"},
       {"command", "command line:", "core.quotepath", "false"}},
      "/r", places);
  ASSERT_TRUE(files);
  // The system file is listed although no entry came from it. The result is sorted, names each
  // file once even when several entries share it, and leaves the ".." in place.
  EXPECT_EQ(*files, (std::vector<fs::path>{"/abs/remote.inc", "/etc/gitconfig", "/h/.gitconfig", "/h/more.inc",
                                           "/h/work.inc", "/r/.git/../shared.inc", "/r/.git/config"}));

  // Supplies the repository configuration that the first case below lacks, so each of the other
  // cases is refused for its own reason.
  const GitConfigEntry local{"local", "file:.git/config", "core.bare", "false"};
  struct Case {
    const char* why;
    std::vector<GitConfigEntry> entries;
  };
  // Each of these makes the answer nullopt, not a shorter list, so a caller cannot mistake an
  // incomplete set of files for the full one.
  for (const auto& c : std::vector<Case>{
           {"no repository configuration", {{"global", "file:/h/.gitconfig", "user.name", "X"}}},
           {"include on the branch", {local, {"local", "file:.git/config", "includeif.onbranch:main.path", "/b.inc"}}},
           {"relative include of no file", {local, {"command", "command line:", "include.path", "x.inc"}}},
           {"include in another's home", {local, {"local", "file:.git/config", "include.path", "~other/x.inc"}}},
           {"per-worktree file not listed",
            {local, {"local", "file:.git/config", "extensions.worktreeconfig", "true"}}},
       }) {
    EXPECT_EQ(files_behind_git_config(c.entries, "/r", places), std::nullopt) << c.why;
  }
  // The same extension setting is accepted once the listing also holds an entry of worktree scope,
  // because the per-worktree file is then known.
  EXPECT_TRUE(files_behind_git_config({local,
                                       {"local", "file:.git/config", "extensions.worktreeconfig", "true"},
                                       {"worktree", "file:.git/config.worktree", "user.name", "W"}},
                                      "/r", places));
}

class KeptGitConfigTest : public worktree::testing::GitRepoTest {
 protected:
  // The name git answers, as the handle resolution asks for it.
  std::optional<std::string> user_name() {
    // A failed listing comes back as a null pointer, which is reported here just like a missing
    // name.
    auto entries = configs_.entries(repo_, {});
    return entries ? last_git_config_value(*entries, "user.name") : std::nullopt;
  }
  // Counts only the listing commands for this repository, so other git calls the recorder sees do
  // not disturb the totals.
  std::size_t listings(const GitCallRecorder& recorder) {
    std::size_t count = 0;
    for (const auto& call : recorder.calls())
      count += worktree::testing::starts_with_words(call, {"-C", repo_.string(), "config", "--list"});
    return count;
  }
  // Trusts every stamp at once: the edits below replace the files or change their size.
  KeptGitConfigs configs_{0};
};

TEST_F(KeptGitConfigTest, OneListingUntilAFileBehindItChanges) {
  GitCallRecorder recorder;
  EXPECT_EQ(user_name(), "Korvane Test");
  EXPECT_EQ(user_name(), "Korvane Test");
  // Two questions, one listing: the second answer came from the kept entries.
  EXPECT_EQ(listings(recorder), 1u);

  git({"config", "user.name", "Renamed Builder"});
  EXPECT_EQ(user_name(), "Renamed Builder");
  EXPECT_EQ(listings(recorder), 2u);

  // An include named before its file exists: the file appearing is seen.
  git({"config", "--unset", "user.name"});
  // The path counts from the folder of .git/config, so it leads to identity.inc at the top of the
  // repository. That file does not exist yet, and git skips a missing include without an error.
  git({"config", "include.path", "../identity.inc"});
  EXPECT_EQ(user_name(), std::nullopt);
  write_text(repo_ / "identity.inc", "[user]\n\tname = Included Name\n");
  EXPECT_EQ(user_name(), "Included Name");
  // The new name is one character longer than the last, so the file size differs even if both
  // writes carry the same time stamp.
  write_text(repo_ / "identity.inc", "[user]\n\tname = Included Again\n");
  EXPECT_EQ(user_name(), "Included Again");
}

TEST_F(KeptGitConfigTest, TheGlobalFileAndTheEnvironmentAreWatched) {
  git({"config", "--unset", "user.name"});
  const fs::path global = root_ / "global.gitconfig";
  // The variable names a file that does not exist yet, so its later appearance must be noticed as
  // a change.
  ScopedEnv global_env("GIT_CONFIG_GLOBAL", global.string());
  EXPECT_EQ(user_name(), std::nullopt);
  write_text(global, "[user]\n\tname = Global Name\n");
  EXPECT_EQ(user_name(), "Global Name");

  // A global file that is a link: the file it leads to changing is seen too.
  const fs::path real = root_ / "dotfiles.gitconfig";
  write_text(real, "[user]\n\tname = Linked Name\n");
  // The old file has to go first, because creating a link fails where something already stands.
  fs::remove(global);
  fs::create_symlink(real, global);
  EXPECT_EQ(user_name(), "Linked Name");
  write_text(real, "[user]\n\tname = Linked Name Changed\n");
  EXPECT_EQ(user_name(), "Linked Name Changed");

  {
    // No file changes here, only the environment. The kept answer must not be reused while the
    // variable points elsewhere, and the former name must return once the scope ends.
    ScopedEnv other("GIT_CONFIG_GLOBAL", "/dev/null");
    EXPECT_EQ(user_name(), std::nullopt);
  }
  EXPECT_EQ(user_name(), "Linked Name Changed");
}

TEST_F(KeptGitConfigTest, FreshFilesAreReadAgainAndFailuresAreNotKept) {
  KeptGitConfigs careful;  // the product's trust window: the files were written just now
  GitCallRecorder recorder;
  EXPECT_TRUE(careful.entries(repo_, {}));
  EXPECT_TRUE(careful.entries(repo_, {}));
  // Nothing changed between the two calls, yet both ran git: files written this recently are not
  // yet trusted to be unchanged.
  EXPECT_EQ(listings(recorder), 2u);

  write_text(repo_ / ".git/config", "[broken");
  // With a broken file the listing fails and yields null. The successful answer after the repair
  // shows that this failure was not kept.
  EXPECT_EQ(configs_.entries(repo_, {}), nullptr);
  EXPECT_EQ(git_config_value(*state::AppState::create(), repo_, "user.name"), std::nullopt);
  write_text(repo_ / ".git/config", "[user]\n\tname = Mended\n");
  EXPECT_EQ(user_name(), "Mended");
}

}  // namespace
}  // namespace korvane::identity
