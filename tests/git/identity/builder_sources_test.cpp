// The sources that name the builder: gh's output read strictly, gh run with a
// limit that stops it, global git read through the real git, and the default.
#include "git/identity/builder_sources.h"

#include <gtest/gtest.h>

#include "base/rfc3339_instant.h"
#include "git/identity/identity_env.h"

namespace korvane::identity {
namespace {

using records::IdentitySource;
using std::chrono_literals::operator""ms;

// The time is passed in as text, so whole identities can be compared without reading a clock.
constexpr const char* kAt = "2026-03-04T05:06:07Z";

// Only the login decides whether there is a builder. A missing, null or wrongly typed name falls
// back to the login, and a faulty email or avatar is dropped on its own: a numeric name still
// gives "octo", while a numeric login gives nothing. Text after the object refuses the output, but
// white space does not.
TEST(GithubUserFromOutput, OnlyAnObjectWithANonEmptyLoginNamesTheBuilder) {
  struct Case {
    const char* label;
    std::string output;
    std::optional<BuilderIdentity> identity;
  };
  const std::vector<Case> cases = {
      {"every member", R"({"login":"octo","name":"Octo Cat","email":"o@x.io","avatar_url":"https://a/1"})",
       BuilderIdentity{IdentitySource::github, "octo", "Octo Cat", "o@x.io", "https://a/1", kAt, std::nullopt}},
      {"name null, email empty", R"({"login":"octo","name":null,"email":"","avatar_url":"https://a/1"})",
       BuilderIdentity{IdentitySource::github, "octo", "octo", std::nullopt, "https://a/1", kAt, std::nullopt}},
      {"members of other types", R"({"login":"octo","name":7,"email":false,"avatar_url":[],"extra":1})",
       BuilderIdentity{IdentitySource::github, "octo", "octo", std::nullopt, std::nullopt, kAt, std::nullopt}},
      {"white space and a line break around it", " \n{\"login\":\"octo\"}\n\t\n",
       BuilderIdentity{IdentitySource::github, "octo", "octo", std::nullopt, std::nullopt, kAt, std::nullopt}},
      // The login is kept as gh gave it; the login rule is for handles, not for the identity.
      {"a login with a space", R"({"login":" Octo "})",
       BuilderIdentity{IdentitySource::github, " Octo ", " Octo ", std::nullopt, std::nullopt, kAt, std::nullopt}},
      {"empty login", R"({"login":"","name":"Octo"})", std::nullopt},
      {"numeric login", R"({"login":42,"name":"Octo"})", std::nullopt},
      {"no login", R"({"name":"Octo"})", std::nullopt},
      {"invalid JSON", R"({"login":"octo",)", std::nullopt},
      {"JSON and more", R"({"login":"octo"} {})", std::nullopt},
      {"not an object", R"(["octo"])", std::nullopt},
      {"blank", " \n ", std::nullopt},
      {"not UTF-8", "{\"login\":\"oc\xff\"}", std::nullopt},
  };
  // The label identifies the row, and the loop goes on after a mismatch.
  for (const auto& c : cases) {
    EXPECT_EQ(github_user_from_output(c.output, kAt), c.identity) << c.label;
  }
}

TEST(LocalBuilderIdentity, IsTheAnonymousDefaultResolvedNow) {
  // Taken before the call to serve as a lower bound for the resolved time.
  const auto before = std::chrono::system_clock::now();
  const BuilderIdentity local = local_builder_identity();
  EXPECT_EQ(local.source, IdentitySource::device_id);
  EXPECT_EQ(local.display_name, "Local builder");
  EXPECT_EQ(local.login, std::nullopt);
  EXPECT_EQ(local.email, std::nullopt);
  EXPECT_EQ(local.avatar_url, std::nullopt);
  EXPECT_EQ(local.posthog_aliased, std::nullopt);
  EXPECT_TRUE(local.resolved_at.ends_with("Z")) << local.resolved_at;
  auto at = parse_rfc3339(local.resolved_at);
  ASSERT_TRUE(at) << local.resolved_at;
  // The bound is rounded down because the text may carry whole seconds only: a call at 10:00:00.9
  // could be written as 10:00:00, which is earlier than the unrounded start.
  EXPECT_GE(*at, std::chrono::floor<std::chrono::seconds>(before));
}

class BuilderSourcesTest : public testing::IdentityEnvTest {};

// The logged brackets show where each argument begins and ends. A shell would split the filter at
// its spaces; here it arrives as one argument. The time comes from the call itself, so the test
// checks only that it parses. A null email becomes an absent one.
TEST_F(BuilderSourcesTest, GhIsAskedForTheUserWithoutAShell) {
  gh_prints(R"({"login":"octo","name":"Octo Cat","email":null,"avatar_url":"https://a/1"})");
  // A wide limit, so a slow machine does not turn this into a timeout.
  auto user = fetch_github_user(5000ms);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->source, IdentitySource::github);
  EXPECT_EQ(user->login, "octo");
  EXPECT_EQ(user->display_name, "Octo Cat");
  EXPECT_EQ(user->email, std::nullopt);
  EXPECT_TRUE(parse_rfc3339(user->resolved_at)) << user->resolved_at;
  // Four arguments exactly as given, the jq filter as one of them.
  EXPECT_EQ(support::read_text(gh_dir_ / "calls.log"), "call [api] [user] [--jq] [{login, name, email, avatar_url}]\n");
}

// In the first and last cases the output is a valid user, so only the exit status or the missing
// program can explain the empty result.
TEST_F(BuilderSourcesTest, GhThatFailsIsSilentOrIsMissingGivesNoUser) {
  gh_prints(R"({"login":"octo"})");
  gh_exits(1);  // gh's answer when nobody is signed in
  EXPECT_EQ(fetch_github_user(5000ms), std::nullopt);

  gh_prints("");
  // Undoes the exit code of the first case, so that the empty output alone is tested.
  gh_exits(0);
  EXPECT_EQ(fetch_github_user(5000ms), std::nullopt);

  gh_prints(R"({"login":"octo"})");
  gh_missing();
  EXPECT_EQ(fetch_github_user(5000ms), std::nullopt);
}

// A valid user is set up before the hang, so the limit has to be what empties the result. An empty
// result alone would also pass with gh still running, hence the check on the process afterwards.
TEST_F(BuilderSourcesTest, GhPastItsLimitIsStoppedAndReaped) {
  gh_prints(R"({"login":"octo"})");
  gh_hangs();
  EXPECT_EQ(fetch_github_user(1500ms), std::nullopt);
  expect_gh_gone(hung_gh_pid());
}

// Trimming removes the outer blanks and keeps the one between the names.
TEST_F(BuilderSourcesTest, GlobalGitValuesTrimmedAndUnsetKeysGiveNothing) {
  // Has to come before the first set_global_git for this key, since it tests the unset state.
  EXPECT_EQ(read_global_git_identity("user.name", {}), std::nullopt) << "exit code 1 for an unset key";
  set_global_git("user.name", "  First Last  ");
  set_global_git("user.email", "first@example.com");
  EXPECT_EQ(read_global_git_identity("user.name", {}), "First Last");
  EXPECT_EQ(read_global_git_identity("user.email", {}), "first@example.com");
  // Overwrites the address read just before, so the empty result shows that the blank value is
  // what counts.
  set_global_git("user.email", "   ");
  EXPECT_EQ(read_global_git_identity("user.email", {}), std::nullopt) << "blank counts as unset";
}

// The name is stored first, so an empty answer cannot come from an unset key.
TEST_F(BuilderSourcesTest, GitMissingGivesNothing) {
  set_global_git("user.name", "First Last");
  // PATH then names only this one folder, so git cannot be found through it.
  support::ScopedEnv nothing("PATH", (temp_.path() / "empty").string());
  EXPECT_EQ(read_global_git_identity("user.name", {}), std::nullopt);
}

}  // namespace
}  // namespace korvane::identity
