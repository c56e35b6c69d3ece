// The login rule and the handle resolution order.
#include "git/identity/github_handle.h"

#include <gtest/gtest.h>

#include "git/identity/identity_file.h"
#include "git/worktree/git_fixture.h"
#include "store/state/state.h"

namespace korvane::identity {
namespace {

namespace fs = std::filesystem;
using worktree::testing::write_text;

// Checks the login rule on bare strings, then the resolution order against a real repository, then
// the reading of identity.json from disk. The resolution tests share a fixture that can change the
// project configuration, the cached identity and git's own settings separately. In the order test
// the earlier sources stay in place as stronger ones are added, so each expectation shows which
// source outranks which. The file-reading tests need no repository and work in folders of their
// own.
TEST(IsValidGithubLogin, TheLoginRule) {
  // The longest login accepted: 39 characters pass here, and the same text with one more letter is
  // refused in the second list.
  const std::string max(39, 'a');
  for (const std::string& login : std::vector<std::string>{"a", "7", max, "octo-cat", "a-1-b", "Octo"}) {
    EXPECT_TRUE(is_valid_github_login(login)) << login;
  }
  for (const std::string& login :
       std::vector<std::string>{"", max + "a", "-a", "a-", "a--b", "a.b", "a_b", "a ", "é", "a+b"}) {
    EXPECT_FALSE(is_valid_github_login(login)) << login;
  }
  EXPECT_EQ(validate_github_handle("a_b").error(), "must be a valid GitHub username");
  EXPECT_TRUE(validate_github_handle("ab"));
}

class ResolveHandleTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    // Moving HOME under root_ makes the cache lookup read the file cache_identity writes, not the
    // identity of whoever runs the tests.
    home_.emplace("HOME", (root_ / "home").string());
    // Neither setting can yield a handle: the name holds a space and the address is not a GitHub
    // no-reply one. Each test therefore starts with nothing to find until it adds a source.
    git({"config", "user.name", "Two Words"});
    git({"config", "user.email", "someone@example.com"});
  }
  void configure_handle(const std::string& handle) {
    write(".korvane/config.yaml", "korvane:\n  version: '1.0'\n  user:\n    github_handle: '" + handle + "'\n");
  }
  void cache_identity(const std::string& source, const std::string& login) {
    write_text(root_ / "home/.korvane/identity.json",
               "{\"source\":\"" + source + "\",\"login\":\"" + login +
                   "\",\"display_name\":\"X\",\"resolved_at\":\"2026-01-01T00:00:00Z\"}");
  }
  std::optional<ResolvedHandle> resolved() { return resolve_github_handle_with_source(*state_, repo_); }
  std::optional<worktree::testing::ScopedEnv> home_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
};

TEST_F(ResolveHandleTest, ConfigThenCacheThenGit) {
  EXPECT_EQ(resolved(), std::nullopt);
  EXPECT_EQ(resolve_github_handle(*state_, repo_).error(), "No GitHub handle found");

  // The number and plus sign in front are dropped, leaving octo-cat. The name is still "Two
  // Words", which fails the login rule, so resolution moves on to the address.
  git({"config", "user.email", "12345+octo-cat@users.noreply.github.com"});
  EXPECT_EQ(resolved(), (ResolvedHandle{"octo-cat", "git-user-email"}));
  git({"config", "user.name", "gitname"});
  EXPECT_EQ(resolved(), (ResolvedHandle{"gitname", "git-user-name"}));
  // A cached identity that itself came from git is passed over, so the live git name still wins;
  // only the github one below outranks it.
  cache_identity("git_config", "cachedname");
  EXPECT_EQ(resolved(), (ResolvedHandle{"gitname", "git-user-name"}));
  cache_identity("github", "cachedname");
  EXPECT_EQ(resolved(), (ResolvedHandle{"cachedname", "gh-api"}));
  // An invalid configured handle does not end the search: resolution falls through to the cache.
  configure_handle("bad_handle");
  EXPECT_EQ(resolved(), (ResolvedHandle{"cachedname", "gh-api"}));
  // The spaces survive the quoted YAML value, so the resolver has to trim them before applying the
  // login rule.
  configure_handle("  good-handle  ");
  EXPECT_EQ(resolved(), (ResolvedHandle{"good-handle", "config"}));
  EXPECT_EQ(resolve_github_handle(*state_, repo_).value(), "good-handle");
}

TEST_F(ResolveHandleTest, OnlyGithubNoReplyAddresses) {
  struct Case {
    const char* email;
    std::optional<std::string> login;
  };
  // The name stays "Two Words" throughout, so a handle found here can only come from the address.
  // The domain is matched case-sensitively, and a second plus sign leaves no valid login.
  for (const auto& c :
       {Case{"octo@users.noreply.github.com", "octo"}, Case{"1+2+octo@users.noreply.github.com", std::nullopt},
        Case{"@users.noreply.github.com", std::nullopt}, Case{"octo@USERS.noreply.github.com", std::nullopt},
        Case{"octo@github.com", std::nullopt}}) {
    git({"config", "user.email", c.email});
    auto got = resolved();
    EXPECT_EQ(got ? std::optional<std::string>(got->handle) : std::nullopt, c.login) << c.email;
  }
}

TEST(ReadIdentityFile, MalformedOrMissingFilesGiveNothing) {
  const fs::path folder = fs::path(::testing::TempDir()) / "korvane-identity-read";
  fs::create_directories(folder);
  EXPECT_EQ(read_identity_file(folder / "missing.json"), std::nullopt);
  // Valid JSON, but without a display name or a resolution time; that counts as malformed, not as
  // a partial identity.
  write_text(folder / "bad.json", "{\"source\":\"github\"}");
  EXPECT_EQ(read_identity_file(folder / "bad.json"), std::nullopt);
  write_text(folder / "good.json",
             "{\"source\":\"github\",\"login\":\"octo\",\"display_name\":\"Octo\",\"email\":\"o@x.io\","
             "\"resolved_at\":\"2026-01-01T00:00:00Z\",\"posthog_aliased\":true}");
  auto identity = read_identity_file(folder / "good.json");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->source, records::IdentitySource::github);
  EXPECT_EQ(identity->login, "octo");
  EXPECT_EQ(identity->email, "o@x.io");
  EXPECT_EQ(identity->posthog_aliased, true);
  fs::remove_all(folder);
}

TEST(ReadCachedIdentity, TheHomeFolderFileNamesTheOwner) {
  const fs::path home = fs::path(::testing::TempDir()) / "korvane-identity-home";
  fs::create_directories(home);
  worktree::testing::ScopedEnv env("HOME", home.string());
  EXPECT_EQ(read_cached_identity(), std::nullopt);
  // A null login is accepted, unlike the missing display name above. In the owner record the
  // source git_config is spelled git-config.
  write_text(home / ".korvane/identity.json",
             "{\"source\":\"git_config\",\"login\":null,\"display_name\":\"Octo\","
             "\"resolved_at\":\"2026-01-01T00:00:00Z\"}");
  auto cached = read_cached_identity();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->posthog_aliased, std::nullopt);
  EXPECT_EQ(owner_builder_of(*cached), (records::OwnerBuilder{"git-config", std::nullopt, "Octo", std::nullopt}));
  fs::remove_all(home);
}

}  // namespace
}  // namespace korvane::identity
