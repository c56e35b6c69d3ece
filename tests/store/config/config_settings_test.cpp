// One-key setters and accessors, the GitHub handle, and the stored part of a settings write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "store/config/config_file.h"
#include "store/config/config_settings.h"
#include "store/config/config_write.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

// Runs the setters, accessors and whole-settings write against a real config.yaml in a folder of
// its own, named by process id and test name and removed before and after each test. Tests place
// raw bytes with put(), call the function, then compare either the bytes from get() or the parsed
// result from stored(). Bytes show that a refused write left the file alone; stored() dereferences
// the load result, so it is for files that parse.
class ConfigSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvane-settings-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    dir_ = root_ / ".korvane";
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void put(const std::string& text) { std::ofstream(dir_ / "config.yaml", std::ios::binary) << text; }
  std::string get() {
    std::ifstream in(dir_ / "config.yaml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  KorvaneConfig stored() { return *load_config(dir_); }

  fs::path root_;
  fs::path dir_;
};

TEST(GithubHandle, Rules) {
  // The long name here has only allowed characters and fails on length alone; the long one in the
  // list below still fits GitHub's limit of 39 characters.
  for (const char* bad : {"", "-ab", "ab-", "a--b", "a_b", "a b", "ä", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    EXPECT_FALSE(validate_github_handle(bad)) << bad;
  }
  for (const char* good : {"a", "ab-12", "A-b-C", "0", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa9"}) {
    EXPECT_TRUE(validate_github_handle(good)) << good;
  }
}

TEST_F(ConfigSettingsTest, StoreGithubHandle) {
  EXPECT_EQ(store_github_handle(dir_, "a--b").error(), "must be a valid GitHub username");
  EXPECT_FALSE(fs::exists(dir_ / "config.yaml"));

  // A space inside a handle is refused, so the trimming, which covers the no-break space U+00A0
  // too, has to come before the check. With no file yet, the handle is laid over the default
  // configuration.
  EXPECT_EQ(*store_github_handle(dir_, " \u00a0ab-12 \n"), "ab-12");
  KorvaneConfig expected = default_config();
  expected.user = UserConfig{"ab-12"};
  EXPECT_EQ(get(), render_config_yaml(expected));

  put("korvane: [broken\n");
  EXPECT_TRUE(store_github_handle(dir_, "zed").error().starts_with("Failed to parse config.yaml: "));
  EXPECT_EQ(get(), "korvane: [broken\n");
}

TEST_F(ConfigSettingsTest, SettersChangeOneKeyAndNeverReplaceAnUnreadableFile) {
  // The setter returns the value it replaced: merge is the default, as no file exists yet.
  EXPECT_EQ(*set_completion_mode(dir_, "pull_request"), "merge");
  KorvaneConfig expected = default_config();
  expected.defaults->completion_mode = "pull_request";
  EXPECT_EQ(stored(), expected);

  // This file has no defaults section, so setting one key in it must create the section with the
  // other defaults filled in, while version, theme and user stay as written.
  put("korvane:\n  version: '3'\n  theme: light\n  user:\n    github_handle: me\n");
  ASSERT_TRUE(set_offline_override(dir_, true).has_value());
  KorvaneConfig after = stored();
  EXPECT_EQ(after.version, "3");
  EXPECT_EQ(after.theme, "light");
  EXPECT_EQ(after.user, UserConfig{"me"});
  DefaultsConfig defaults = default_defaults_config();
  defaults.offline_override = true;
  EXPECT_EQ(after.defaults, defaults);
  EXPECT_TRUE(configured_offline_override(dir_));
  EXPECT_FALSE(configured_auto_push_enabled(dir_));

  const std::string conflicted = "korvane:\n<<<<<<< HEAD\n";
  put(conflicted);
  EXPECT_FALSE(set_completion_mode(dir_, "merge").has_value());
  EXPECT_FALSE(set_offline_override(dir_, false).has_value());
  EXPECT_EQ(get(), conflicted);
  // The override was true before the conflict marker went in. The accessor has no error to return,
  // so an unreadable file reads as false.
  EXPECT_FALSE(configured_offline_override(dir_));
}

TEST_F(ConfigSettingsTest, ResolveBaseBranch) {
  // Stands in for the git lookup with a fixed answer, a branch name or a failure. The order under
  // test is configured branch, then git's answer, then main.
  auto git = [](Result<std::string> answer) { return [answer] { return answer; }; };
  EXPECT_EQ(resolve_base_branch(dir_, git(std::string("trunk"))), "trunk");
  EXPECT_EQ(resolve_base_branch(dir_, git(fail("no git"))), "main");
  // A branch of blanks counts as unset, so git's answer is used; ' develop ' below is trimmed and
  // wins over git.
  put("korvane:\n  version: '1'\n  defaults:\n    base_branch: '   '\n");
  EXPECT_EQ(resolve_base_branch(dir_, git(std::string("trunk"))), "trunk");
  put("korvane:\n  version: '1'\n  defaults:\n    base_branch: ' develop '\n");
  EXPECT_EQ(resolve_base_branch(dir_, git(std::string("trunk"))), "develop");
  EXPECT_EQ(configured_base_branch(dir_), "develop");
}

TEST_F(ConfigSettingsTest, StoreConfigInputCleansKeepsUserAndValidates) {
  put("korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n  user:\n    github_handle: me\n");
  KorvaneConfig input = default_config();
  input.defaults->base_branch = "  develop  ";
  input.defaults->worktree_assets = TextList{" .env ", "", "   "};
  // The handle in the input must be ignored: a settings write carries over the user section
  // already in the file.
  input.user = UserConfig{"intruder"};
  const auto outcome = store_config_input(dir_, input);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->previous_base_branch, "main");
  EXPECT_EQ(outcome->new_base_branch, "develop");
  EXPECT_TRUE(outcome->base_branch_changed());
  const KorvaneConfig written = stored();
  EXPECT_EQ(written.defaults->base_branch, "develop");
  EXPECT_EQ(written.defaults->worktree_assets, TextList{".env"});
  EXPECT_EQ(written.user, UserConfig{"me"});

  // Cleaning comes before the comparison: " develop" trims to the stored develop, so no change is
  // reported.
  input.defaults->base_branch = " develop";
  EXPECT_FALSE(store_config_input(dir_, input)->base_branch_changed());
  // Blanks clear the branch. The outcome reports that as an empty string, while the stored
  // configuration has no value at all.
  input.defaults->base_branch = "   ";
  const auto cleared = store_config_input(dir_, input);
  EXPECT_EQ(cleared->new_base_branch, "");
  EXPECT_EQ(stored().defaults->base_branch, std::nullopt);

  const std::string before = get();
  input.theme = "Dark";
  EXPECT_EQ(store_config_input(dir_, input).error(), R"(Invalid theme: "Dark". Must be "dark", "light", or "system")");
  EXPECT_EQ(get(), before);

  // Unlike the one-key setters, a whole-settings write replaces an unreadable file. There is no
  // user section to carry over then, and the input's own handle is still not taken, so the user
  // ends up unset.
  put("korvane: [broken\n");
  input.theme = "dark";
  ASSERT_TRUE(store_config_input(dir_, input).has_value());
  EXPECT_EQ(stored().user, std::nullopt);
}

// Two setters of different keys at once: the file's lock keeps both changes.
TEST_F(ConfigSettingsTest, ConcurrentSettersKeepEachOthersChange) {
  ASSERT_TRUE(reset_config_file(dir_));
  constexpr int kEach = 60;
  std::atomic<int> failed{0};
  std::thread handles([&] {
    for (int i = 0; i < kEach; ++i) {
      if (!store_github_handle(dir_, "builder-" + std::to_string(i))) ++failed;
    }
  });
  std::thread offline([&] {
    for (int i = 0; i < kEach; ++i) {
      if (!set_offline_override(dir_, i % 2 == 0)) ++failed;
    }
  });
  std::thread modes([&] {
    for (int i = 0; i < kEach; ++i) {
      if (!set_completion_mode(dir_, i % 2 == 0 ? "pull_request" : "merge")) ++failed;
    }
  });
  handles.join();
  offline.join();
  modes.join();
  // Setters that meet at the lock have to wait their turn; giving up with an error would count
  // here.
  EXPECT_EQ(failed.load(), 0);
  const KorvaneConfig config = stored();
  // Each thread writes its own key in order, so its last value must stand. The last i is 59, which
  // is odd: builder-59, override false and mode merge. A setter writing back an older copy of the
  // file could bring back another thread's earlier value.
  EXPECT_EQ(config.user->github_handle, "builder-" + std::to_string(kEach - 1));
  EXPECT_FALSE(config.defaults->offline_override);
  EXPECT_EQ(config.defaults->completion_mode, "merge");
}

}  // namespace
}  // namespace korvane::config
