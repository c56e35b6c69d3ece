// The start-up resolution: a cache younger than a day reused untouched, else gh,
// then global git, then the local default, written back with the alias flag kept
// only for the same source and login; one korvane:identity-resolved per start.
#include "services/identity_resolution/startup_identity.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/setup_application.h"
#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "git/identity/builder_sources.h"
#include "git/identity/identity_cache_write.h"
#include "git/identity/identity_env.h"
#include "git/identity/identity_view.h"
#include "base/logging/log_capture.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"

namespace korvane::identity_resolution {
namespace {

namespace fs = std::filesystem;
using identity::BuilderIdentity;
using records::IdentitySource;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr const char* kResolvedAt = "2026-03-04T05:06:07.123456789Z";
constexpr const char* kOctoUser = R"({"login":"octo","name":"Octo Cat","email":"o@x.io","avatar_url":"https://a/1"})";

Clock::time_point resolved_instant() {
  return std::chrono::time_point_cast<Clock::duration>(*parse_rfc3339(kResolvedAt));
}

BuilderIdentity cached_identity(IdentitySource source, std::optional<std::string> login, std::optional<bool> aliased) {
  const std::string shown = login ? *login : std::string("someone@x.io");
  return {source, login, shown, std::nullopt, std::nullopt, kResolvedAt, aliased};
}

// `what` with every field but the time, which each resolution sets to its own now.
BuilderIdentity untimed(BuilderIdentity what) {
  what.resolved_at.clear();
  return what;
}

std::vector<std::string> messages(const logging::LogCapture& capture, std::string_view message) {
  std::vector<std::string> found;
  for (const auto& event : capture.events()) {
    if (event.level == logging::Level::Warn && event.message == message)
      found.push_back(event.field("error").value_or(""));
  }
  return found;
}

class StartupIdentityTest : public identity::testing::IdentityEnvTest {
 protected:
  void cache(const BuilderIdentity& identity) { ASSERT_TRUE(identity::write_identity_file(cache_path(), identity)); }
  std::optional<BuilderIdentity> on_disk() const {
    return identity::read_identity_file(cache_path(), identity::MalformedCache::silent);
  }
  BuilderIdentity settle(Clock::time_point now = Clock::now()) {
    return settle_startup_identity(cache_path(), now, {});
  }

  // A clean slate between the cases of a table: no answers of gh, no global git
  // configuration, no cache.
  void forget_everything() {
    fs::remove_all(gh_dir_);
    fs::create_directories(gh_dir_);
    fs::remove(home_ / ".gitconfig");
    fs::remove_all(cache_path());
    no_gh_.reset();
  }

  // The headless shell's payloads of korvane:identity-resolved.
  std::vector<std::string> announced() const {
    std::vector<std::string> payloads;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == "korvane:identity-resolved") payloads.push_back(emit.payload_json);
    }
    return payloads;
  }

  std::shared_ptr<platform::HeadlessShell> shell_ =
      std::make_shared<platform::HeadlessShell>(state::AppState::create());
};

TEST_F(StartupIdentityTest, ACacheAtMostADayOldIsReusedWithoutRunningAnything) {
  struct Case {
    const char* label;
    Clock::duration since_resolved;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"resolved an hour ago", 1h, true},
      {"resolved exactly a day ago", 24h, true},
      {"one nanosecond older than a day", 24h + 1ns, false},
      {"resolved an hour in the future", -1h, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_everything();
    for (const auto source : {IdentitySource::github, IdentitySource::device_id}) {
      const BuilderIdentity old = cached_identity(
          source, source == IdentitySource::github ? std::optional<std::string>("old") : std::nullopt, std::nullopt);
      cache(old);
      const std::string bytes = support::read_text(cache_path());
      fs::remove(gh_dir_ / "calls.log");
      gh_prints(kOctoUser);

      const BuilderIdentity settled = settle(resolved_instant() + c.since_resolved);
      if (c.reused) {
        EXPECT_EQ(settled, old);
        EXPECT_FALSE(gh_was_asked());
        EXPECT_EQ(support::read_text(cache_path()), bytes) << "a reused cache is not rewritten";
      } else {
        EXPECT_EQ(settled.login, "octo");
        EXPECT_TRUE(gh_was_asked());
        EXPECT_EQ(on_disk(), settled);
      }
    }
  }
}

TEST_F(StartupIdentityTest, GhThenGlobalGitThenTheLocalDefault) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    BuilderIdentity expected;
  };
  const std::vector<Case> cases = {
      {"gh signed in",
       [&] {
         gh_prints(kOctoUser);
         set_global_git("user.name", "Git Name");
       },
       {IdentitySource::github, "octo", "Octo Cat", "o@x.io", "https://a/1", "", std::nullopt}},
      {"gh signed out, git with only an e-mail",
       [&] {
         gh_exits(1);
         set_global_git("user.email", "only@x.io");
       },
       {IdentitySource::git_config, std::nullopt, "only@x.io", "only@x.io", std::nullopt, "", std::nullopt}},
      {"no gh, git with only a full name",
       [&] {
         gh_missing();
         set_global_git("user.name", "First Last");
       },
       {IdentitySource::git_config, "First Last", "First Last", std::nullopt, std::nullopt, "", std::nullopt}},
      {"gh printing no JSON, git with both",
       [&] {
         gh_prints("Welcome to GitHub CLI!");
         set_global_git("user.name", "First Last");
         set_global_git("user.email", "first@x.io");
       },
       {IdentitySource::git_config, "First Last", "First Last", "first@x.io", std::nullopt, "", std::nullopt}},
      {"gh with an empty login, nothing in git",
       [&] { gh_prints(R"({"login":"","name":"Nobody"})"); },
       {IdentitySource::device_id, std::nullopt, "Local builder", std::nullopt, std::nullopt, "", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_everything();
    c.arrange();
    const auto before = Clock::now();
    const BuilderIdentity settled = settle();
    EXPECT_EQ(untimed(settled), c.expected);
    auto at = parse_rfc3339(settled.resolved_at);
    ASSERT_TRUE(at) << settled.resolved_at;
    EXPECT_GE(*at, std::chrono::floor<std::chrono::seconds>(before)) << "resolved now";
    EXPECT_EQ(on_disk(), settled) << "written to the cache";
  }
}

TEST_F(StartupIdentityTest, TheDefaultIsCachedAndKeptForADayEvenOnceGhAnswers) {
  const BuilderIdentity anonymous = settle();
  EXPECT_EQ(anonymous.source, IdentitySource::device_id);
  EXPECT_NE(support::read_text(cache_path()).find("\"source\": \"device_id\""), std::string::npos);

  gh_prints(kOctoUser);
  fs::remove(gh_dir_ / "calls.log");
  EXPECT_EQ(settle(Clock::now() + 23h), anonymous);
  EXPECT_FALSE(gh_was_asked());
  EXPECT_EQ(settle(Clock::now() + 25h).login, "octo");
}

TEST_F(StartupIdentityTest, TheAliasFlagStaysOnlyForTheSameSourceAndLogin) {
  struct Case {
    const char* label;
    BuilderIdentity older;
    std::function<void()> arrange;
    std::optional<bool> kept;
  };
  const auto github = IdentitySource::github;
  const auto git = IdentitySource::git_config;
  const auto gh_octo = [&] { gh_prints(kOctoUser); };
  const std::vector<Case> cases = {
      {"same GitHub login, aliased", cached_identity(github, "octo", true), gh_octo, true},
      {"same GitHub login, not aliased", cached_identity(github, "octo", false), gh_octo, false},
      {"same GitHub login, never aliased", cached_identity(github, "octo", std::nullopt), gh_octo, std::nullopt},
      {"another GitHub login", cached_identity(github, "someone-else", true), gh_octo, std::nullopt},
      // The distinct id changes from github:octo to git-config:octo: identify anew.
      {"same login from git instead of GitHub", cached_identity(github, "octo", true),
       [&] {
         gh_exits(1);
         set_global_git("user.name", "octo");
       },
       std::nullopt},
      {"same git name", cached_identity(git, "First Last", true),
       [&] {
         gh_exits(1);
         set_global_git("user.name", "First Last");
       },
       true},
      {"git without a name both times", cached_identity(git, std::nullopt, true),
       [&] {
         gh_missing();
         set_global_git("user.email", "someone@x.io");
       },
       true},
      {"down to the default", cached_identity(github, "octo", true), [&] { gh_missing(); }, std::nullopt},
      {"the default both times", cached_identity(IdentitySource::device_id, std::nullopt, true), [&] { gh_missing(); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    forget_everything();
    cache(c.older);
    c.arrange();
    const BuilderIdentity settled = settle(resolved_instant() + 48h);
    EXPECT_EQ(settled.posthog_aliased, c.kept);
    auto written = on_disk();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->posthog_aliased, c.kept);
    EXPECT_EQ(support::read_text(cache_path()).find("posthog_aliased") != std::string::npos, c.kept.has_value())
        << "an absent flag is left out of the file";
  }
}

TEST_F(StartupIdentityTest, AMalformedCacheWarnsOnceAndIsReplaced) {
  for (const std::string text : {"{}", R"({"source":"github","login":"oc)"}) {
    SCOPED_TRACE(text);
    forget_everything();
    support::write_text(cache_path(), text);
    gh_prints(kOctoUser);
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scope(pipeline);
    const BuilderIdentity settled = settle();
    EXPECT_EQ(settled.login, "octo");
    EXPECT_EQ(messages(*capture, "identity.json malformed, will re-resolve").size(), 1u);
    EXPECT_EQ(on_disk(), settled);
  }
}

TEST_F(StartupIdentityTest, ACacheThatCannotBeWrittenStillAnnouncesTheNewIdentity) {
  // A folder where the file should go: the rename over it fails.
  fs::create_directories(cache_path() / "in-the-way");
  gh_prints(kOctoUser);
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);
  resolve_identity_at_startup(shell_);

  const auto failures = messages(*capture, "identity: failed to persist cache");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(cache_path().string()), std::string::npos) << failures[0];
  EXPECT_TRUE(fs::is_directory(cache_path() / "in-the-way"));
  const auto payloads = announced();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_NE(payloads[0].find(R"("source":"github","login":"octo","displayName":"Octo Cat")"), std::string::npos)
      << payloads[0];
}

TEST_F(StartupIdentityTest, WithoutAHomeFolderTheDefaultIsAnnouncedAndNothingRuns) {
  gh_prints(kOctoUser);
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);
  const BuilderIdentity settled = settle_startup_identity(std::nullopt, Clock::now(), {});
  EXPECT_EQ(untimed(settled), untimed(identity::local_builder_identity()));
  EXPECT_EQ(messages(*capture, "identity: HOME not set; using in-memory device-id fallback").size(), 1u);
  EXPECT_FALSE(gh_was_asked());
  EXPECT_FALSE(fs::exists(home_ / ".korvane"));
}

TEST_F(StartupIdentityTest, OneEventPerStartInTheFrontEndsForm) {
  BuilderIdentity cached{IdentitySource::git_config, "First Last", "First Last", "f@x.io", std::nullopt,
                         "2026-03-04T05:06:07.5Z",   true};
  // Fresh for the real clock: a time ahead of now counts as fresh.
  cached.resolved_at = rfc3339_z(Clock::now() + 1h);
  cache(cached);
  resolve_identity_at_startup(shell_);
  const auto payloads = announced();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], identity::identity_view_json(cached));
  EXPECT_EQ(payloads[0].rfind(R"({"source":"git-config","login":"First Last","displayName":"First Last",)"
                              R"("email":"f@x.io","avatarUrl":null,"resolvedAt":")",
                              0),
            0u)
      << payloads[0];
  EXPECT_TRUE(payloads[0].ends_with("+00:00\"}")) << payloads[0];
  EXPECT_FALSE(gh_was_asked());
}

TEST_F(StartupIdentityTest, TheSetupHookRunsTheResolution) {
  gh_prints(kOctoUser);
  app::default_setup_services().resolve_identity_at_startup(shell_);
  ASSERT_EQ(announced().size(), 1u);
  EXPECT_EQ(on_disk().value_or(BuilderIdentity{}).login, "octo");
}

}  // namespace
}  // namespace korvane::identity_resolution
