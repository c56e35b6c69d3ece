// The switch from the device id to the builder's id, "$identify" once per
// builder and the flag written back into the identity cache.
#include "services/telemetry/analytics_identity.h"

#include "analytics_fixture.h"
#include "git/identity/identity_cache_write.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"

namespace korvane::telemetry {
namespace {

using records::IdentitySource;

// Each test writes a builder's identity to the cache file, runs the identify step on a client and
// checks the traces it leaves: the client's current id, the "$identify" events in its queue and
// the posthog_aliased flag in the file. The cache comes first, because the step marks an existing
// file and creates none. A set flag in the identity passed in suppresses the event, while the
// switch of the id happens on every start.
class AnalyticsIdentityTest : public AnalyticsTest {
 protected:
  fs::path identity_file() const { return folder() / "identity.json"; }

  // The posthog_aliased flag is left unset, which stands for a builder not yet identified.
  identity::BuilderIdentity builder(IdentitySource source, std::optional<std::string> login) {
    identity::BuilderIdentity identity;
    identity.source = source;
    identity.login = std::move(login);
    identity.display_name = "Some One";
    identity.resolved_at = "2026-07-29T10:00:00Z";
    return identity;
  }
  // The identity as resolution leaves it in the cache, before the identify step.
  identity::BuilderIdentity cached(IdentitySource source, std::optional<std::string> login) {
    auto identity = builder(source, std::move(login));
    // A check that goes on is used here because the asserting form needs a function that returns
    // void.
    EXPECT_TRUE(identity::write_identity_file(identity_file(), identity));
    return identity;
  }
  std::vector<PostHogEvent> identifies(const AnalyticsClient& client) const {
    std::vector<PostHogEvent> found;
    for (auto& event : client.queued_events()) {
      if (event.event == "$identify") found.push_back(event);
    }
    return found;
  }
};

TEST_F(AnalyticsIdentityTest, AGithubBuilderIsIdentifiedOnceAndMarked) {
  auto client = make_client();
  // The device id has to be read before the step, since the switch replaces it in the client.
  const std::string device_id = client->distinct_id();
  client->capture_event("before", json::object());
  const auto identity = cached(IdentitySource::github, "some-one");
  identify_builder(*client, identity, identity_file());
  client->capture_event("after", json::object());

  EXPECT_EQ(client->distinct_id(), "github:some-one");
  const auto events = client->queued_events();
  // The order matters: the event already queued keeps the device id, while "$identify" and what
  // follows carry the builder's id.
  ASSERT_EQ(names(events), (std::vector<std::string>{"before", "$identify", "after"}));
  EXPECT_EQ(events[0].distinct_id, device_id);
  EXPECT_EQ(events[1].distinct_id, "github:some-one");
  // The event names the former id next to the new one, which is what ties the earlier events to
  // the builder.
  EXPECT_EQ(events[1].properties.at("$anon_distinct_id"), device_id);
  EXPECT_EQ(events[1].properties.at("$lib"), "korvane-desktop");
  // The three are the two library keys and "$anon_distinct_id".
  EXPECT_EQ(events[1].properties.size(), 3u) << "no $set block";
  EXPECT_EQ(events[2].distinct_id, "github:some-one");
  // The flag is read back from the file, as the local identity is a constant the step cannot
  // change.
  auto marked = identity::read_identity_file(identity_file());
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->posthog_aliased, true);

  // The next start: the id switches again, nothing more is sent.
  auto next = make_client();
  identify_builder(*next, *marked, identity_file());
  EXPECT_EQ(next->distinct_id(), "github:some-one");
  EXPECT_TRUE(identifies(*next).empty());
}

// The source gives the prefix and the login follows unchanged, capitals and trailing blank
// included. A missing or empty login gives no id, and neither does the device_id source, even with
// a login present.
TEST_F(AnalyticsIdentityTest, TheIdComesFromTheSourceAndTheLoginAsStored) {
  const struct {
    IdentitySource source;
    std::optional<std::string> login;
    std::optional<std::string> id;
  } cases[] = {
      {IdentitySource::github, "Some-One", "github:Some-One"},
      {IdentitySource::git_config, "Some One ", "git-config:Some One "},
      {IdentitySource::git_config, std::nullopt, std::nullopt},
      {IdentitySource::git_config, "", std::nullopt},
      {IdentitySource::device_id, "01J8ZQ4K6M3V5X7Y9A1B2C3D4E", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builder_distinct_id(builder(c.source, c.login)), c.id) << c.login.value_or("none");
    // A new client per case starts from the device id again, and writing the cache anew clears the
    // mark the case before may have left.
    auto client = make_client();
    const std::string device_id = client->distinct_id();
    const auto identity = cached(c.source, c.login);
    identify_builder(*client, identity, identity_file());
    EXPECT_EQ(client->distinct_id(), c.id.value_or(device_id));
    EXPECT_EQ(identifies(*client).size(), c.id ? 1u : 0u);
    // Without an id the flag must stay absent, so the comparison is with no value and not with
    // false.
    EXPECT_EQ(identity::read_identity_file(identity_file())->posthog_aliased,
              c.id ? std::optional<bool>(true) : std::nullopt);
  }
}

TEST_F(AnalyticsIdentityTest, AFalseFlagIsNoFlagAndAMissingCacheIsNotWritten) {
  auto identity = cached(IdentitySource::github, "some-one");
  identity.posthog_aliased = false;
  // The file is written a second time because the helper stored the identity before the flag was
  // set to false.
  ASSERT_TRUE(identity::write_identity_file(identity_file(), identity));
  auto client = make_client();
  identify_builder(*client, identity, identity_file());
  EXPECT_EQ(identifies(*client).size(), 1u);

  // The cache deleted meanwhile: the event is queued, no file is made, the next start asks again.
  fs::remove(identity_file());
  auto second = make_client();
  // The identity in memory still has its false flag, so the event is due although the cache is
  // gone.
  identify_builder(*second, identity, identity_file());
  EXPECT_EQ(identifies(*second).size(), 1u);
  EXPECT_FALSE(fs::exists(identity_file()));

  // Another builder put in the cache meanwhile is not marked for this one.
  cached(IdentitySource::github, "someone-else");
  auto third = make_client();
  // The file now belongs to someone-else. Marking it for some-one would keep the other builder's
  // own "$identify" from ever being sent.
  identify_builder(*third, identity, identity_file());
  EXPECT_EQ(identity::read_identity_file(identity_file())->posthog_aliased, std::nullopt);
}

TEST_F(AnalyticsIdentityTest, TheMinimalModeDropsTheEventButMarksTheBuilder) {
  AnalyticsOptions restricted = options();
  restricted.restricted = true;
  auto client = make_client(restricted);
  // The cache is written while the arguments are evaluated, so the file exists by the time the
  // step runs.
  identify_builder(*client, cached(IdentitySource::github, "some-one"), identity_file());
  EXPECT_EQ(client->distinct_id(), "github:some-one");
  EXPECT_TRUE(identifies(*client).empty());
  // With the mark set, a later start in full mode sends no "$identify" for this builder either.
  EXPECT_EQ(identity::read_identity_file(identity_file())->posthog_aliased, true);
}

TEST_F(AnalyticsIdentityTest, TheHandleOfTheApplicationRunsTheStepInTheBackground) {
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  const auto identity = cached(IdentitySource::git_config, "some one");
  telemetry_handle(shell, identity);  // no client: nothing
  // The wait ends the first step before a client is put in place; a worker still running could
  // otherwise find that client and add an event.
  shell->wait_for_workers();

  auto client = make_client();
  *state->telemetry.lock() = client;
  telemetry_handle(shell, identity);
  // The step runs on a worker, so the id and the queue may be read only once it is done.
  shell->wait_for_workers();
  EXPECT_EQ(client->distinct_id(), "git-config:some one");
  EXPECT_EQ(identifies(*client).size(), 1u);
}

}  // namespace
}  // namespace korvane::telemetry
