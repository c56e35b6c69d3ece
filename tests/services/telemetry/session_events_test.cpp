// Session start and end on a real client: the opening events in their order,
// the person properties, plg-state.json, the restricted mode, and the queue
// kept in telemetry-queue.json for the next run.
#include "services/telemetry/session_events.h"

#include <algorithm>

#include "analytics_fixture.h"
#include "base/time_text.h"
#include "git/identity/identity_cache_write.h"
#include "services/telemetry/iso_week.h"

namespace korvane::telemetry {
namespace {

using namespace std::chrono;

// Runs session start and end on clients with an empty host, so that everything captured stays in
// the queue and can be inspected. A start queues the opening events and updates plg-state.json; an
// end queues its own event and then stores the queue for a later client. Making another client on
// the same folder plays the part of the next launch, so whatever a launch should find has to be on
// disk before its client is made.
class SessionEventsTest : public AnalyticsTest {
 protected:
  // The client of a run that sends nowhere, so nothing leaves the queue.
  std::shared_ptr<AnalyticsClient> quiet_client() {
    AnalyticsOptions quiet = options();
    quiet.host.clear();
    return make_client(quiet);
  }
  PlgState plg() const { return plg_state_read(folder()); }
  // Leaves out the two library properties that capturing adds, so that a test can compare an
  // event's own properties exactly.
  static json properties_of(const PostHogEvent& event) {
    json properties = json::object();
    for (const auto& [key, value] : event.properties) {
      if (key != "$lib" && key != "$lib_version") properties[key] = value;
    }
    return properties;
  }
};

TEST_F(SessionEventsTest, AFirstLaunchOnACleanMachine) {
  auto client = quiet_client();
  track_session_start(client, false);
  const auto events = client->queued_events();
  ASSERT_EQ(names(events), (std::vector<std::string>{"session.started", "app.first_launch", "$set", "$set_once"}));
  EXPECT_EQ(properties_of(events[0]), json::object());
  EXPECT_EQ(properties_of(events[1]), (json{{"version", "1.3.0"}}));
  EXPECT_EQ(events[1].properties.at("$lib"), "korvane-desktop");
  // count is used because at would throw for a missing key, and the absence is what is tested
  // here.
  EXPECT_EQ(events[0].properties.count("tier"), 0u) << "no default properties on this road";

  const PlgState state = plg();
  ASSERT_TRUE(state.last_active_at && state.cohort_week && state.first_launch_at);
  // On a first launch both times come from the same instant, so they are equal as text.
  EXPECT_EQ(state.first_launch_at, state.last_active_at);
  EXPECT_EQ(state.tasks_attempted_before_aha, 0u);
  // The person properties sit one level down, under a "$set" key inside the event's properties.
  // The last activity must be the very text stored in plg-state.json.
  EXPECT_EQ(properties_of(events[2]), (json{{"$set",
                                             {{"tier", "solo"},
                                              {"platform", "linux"},
                                              {"app_version", "1.3.0"},
                                              {"last_active_at", *state.last_active_at},
                                              {"connected_github", false}}}}));
  // These go under "$set_once", where PostHog keeps the first value it receives, as neither should
  // change on later launches.
  EXPECT_EQ(properties_of(events[3]),
            (json{{"$set_once", {{"audience", "b2c"}, {"cohort_week", *state.cohort_week}}}}));
  EXPECT_EQ(*state.cohort_week, iso_week_text(system_clock::now()));
}

TEST_F(SessionEventsTest, ALaterLaunchReturnsAndKeepsTheFirstLaunchAndCohort) {
  // This run never reaches a session end, so its queue is not stored and the next client begins
  // with an empty one.
  track_session_start(quiet_client(), false);
  const PlgState first = plg();
  auto again = quiet_client();
  track_session_start(again, false);
  const auto events = again->queued_events();
  ASSERT_EQ(names(events), (std::vector<std::string>{"session.started", "session.returned", "$set", "$set_once"}));
  EXPECT_EQ(properties_of(events[1]), (json{{"days_since_last_session", "same_day"}}));
  const PlgState second = plg();
  EXPECT_EQ(second.first_launch_at, first.first_launch_at);
  EXPECT_EQ(second.cohort_week, first.cohort_week);
  // The event carries the time of this launch, while the bucket above was worked out from the time
  // stored by the launch before.
  EXPECT_EQ(properties_of(events[2])["$set"]["last_active_at"], *second.last_active_at);

  // The device id gone while the activation record stays: both at once.
  fs::remove(folder() / "device-id");
  auto fresh = quiet_client();
  // The two events have separate causes: the missing device id gives app.first_launch, and the
  // stored last activity gives session.returned.
  track_session_start(fresh, false);
  EXPECT_EQ(names(fresh->queued_events()),
            (std::vector<std::string>{"session.started", "app.first_launch", "session.returned", "$set", "$set_once"}));
}

TEST_F(SessionEventsTest, DaysSinceTheLastSessionCountCalendarDays) {
  // One minute past midnight makes the difference visible: a session two minutes earlier already
  // falls on the day before and counts as one day, although far less than 24 hours have passed.
  const auto now = sys_days(2026y / July / 29) + minutes(1);  // 00:01 UTC
  // Both instants are taken as UTC dates before the days are counted, so an offset can change the
  // result. The cases stand on both sides of the limits: 7 days is still "2-7_days" and 8 is not,
  // 30 is still "8-30_days" and 31 is not. A time in the future counts as the same day, while a
  // missing or unreadable one gives no bucket.
  const struct {
    std::optional<std::string> previous;
    std::optional<std::string> bucket;
  } cases[] = {
      {"2026-07-28T23:59:00+00:00", "1_day"},
      {"2026-07-29T00:00:30Z", "same_day"},
      {"2026-07-30T10:00:00+00:00", "same_day"},  // the clock was set back
      {"2026-07-29T01:30:00+02:00", "1_day"},     // 23:30 UTC the day before
      {"2026-07-27T12:00:00+00:00", "2-7_days"},
      {"2026-07-22T12:00:00+00:00", "2-7_days"},
      {"2026-07-21T12:00:00+00:00", "8-30_days"},
      {"2026-06-29T12:00:00+00:00", "8-30_days"},
      {"2026-06-28T12:00:00+00:00", "31_plus_days"},
      {"yesterday", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(days_since_last_session_bucket(now, c.previous), c.bucket) << c.previous.value_or("none");
}

TEST_F(SessionEventsTest, AnUnreadableLastActivityIsReplacedWithoutAReturn) {
  PlgState stored;
  stored.last_active_at = "not a time";
  stored.cohort_week = "2020-W01";
  ASSERT_TRUE(plg_state_write(folder(), stored));
  // The folder has a record but no device id, so this counts as a first launch. The stored time
  // cannot be read, which gives no bucket and therefore no session.returned.
  auto client = quiet_client();
  track_session_start(client, false);
  EXPECT_EQ(names(client->queued_events()),
            (std::vector<std::string>{"session.started", "app.first_launch", "$set", "$set_once"}));
  EXPECT_NE(plg().last_active_at, "not a time");
  // Only the unreadable time is replaced; a cohort week once stored is kept, and it is also the
  // one sent.
  EXPECT_EQ(plg().cohort_week, "2020-W01");
  EXPECT_EQ(properties_of(client->queued_events()[3])["$set_once"]["cohort_week"], "2020-W01");
}

TEST_F(SessionEventsTest, TheMinimalModeQueuesOnlyTheSessionStartAndEnd) {
  AnalyticsOptions minimal = options();
  minimal.host.clear();
  minimal.restricted = true;  // the stored mode, as the client is made in it
  auto client = make_client(minimal);
  track_session_start(client, true);
  // An ordinary event is dropped in this mode, while the session's start and end still pass.
  client->capture("task.created", json::object());
  track_session_end(client);
  EXPECT_EQ(names(client->queued_events()), (std::vector<std::string>{"session.started", "session.ended"}));
  EXPECT_TRUE(plg().last_active_at) << "the activation record learns of the launch all the same";
}

TEST_F(SessionEventsTest, AModeChosenBeforeTheStartRunsIsNotUndoneByIt) {
  // The start runs on a worker with the mode read at start-up; the user's choice
  // made in between is the one that holds.
  for (const bool chosen_minimal : {true, false}) {
    AnalyticsOptions stored = options();
    stored.host.clear();
    // The client is made in the opposite of the mode the user then chooses, and the start below is
    // handed that outdated mode. A start that applied its argument would undo the choice.
    stored.restricted = !chosen_minimal;
    auto client = make_client(stored);
    client->set_restricted(chosen_minimal);
    track_session_start(client, !chosen_minimal);
    // An ordinary event serves as the probe, as it is queued only when the client is not
    // restricted.
    client->capture_event("task.created", json::object());
    const auto queued = names(client->queued_events());
    const bool kept = std::find(queued.begin(), queued.end(), "task.created") != queued.end();
    EXPECT_EQ(kept, !chosen_minimal) << "chosen minimal: " << chosen_minimal;
    // The second round must begin without the device id, activation record and other files of the
    // first.
    fs::remove_all(folder());
  }
}

TEST_F(SessionEventsTest, ConnectedGithubOnlyForAGithubIdentity) {
  const fs::path identity_file = folder() / "identity.json";
  EXPECT_EQ(session_set_properties(system_clock::now())["connected_github"], false) << "no identity";
  // The login and name are filled in for each source, so the source alone can decide the result.
  for (auto [source, connected] : {std::pair{records::IdentitySource::github, true},
                                   {records::IdentitySource::git_config, false},
                                   {records::IdentitySource::device_id, false}}) {
    identity::BuilderIdentity identity;
    identity.source = source;
    identity.login = "someone";
    identity.display_name = "Some One";
    identity.resolved_at = "2026-07-29T10:00:00Z";
    ASSERT_TRUE(identity::write_identity_file(identity_file, identity));
    // The identity file is rewritten in each round and the new source must show at once, so a
    // value remembered from an earlier round would fail here.
    EXPECT_EQ(session_set_properties(system_clock::now())["connected_github"], connected);
  }
}

TEST_F(SessionEventsTest, TheUnsentQueueIsKeptForTheNextRun) {
  auto client = quiet_client();
  client->capture_event("a", {{"x", 1}});
  client->capture_event("b", json::object());
  // The end event is queued before the queue is stored, which is why it is the last entry of the
  // file.
  track_session_end(client);
  const auto queued = client->queued_events();
  ASSERT_EQ(names(queued), (std::vector<std::string>{"a", "b", "session.ended"}));
  EXPECT_EQ(file("telemetry-queue.json"), serialize_posthog_event_batch(queued));
  EXPECT_TRUE(file("telemetry-queue.json").starts_with(R"([{"event":"a","distinct_id":")"));

  auto next = quiet_client();
  EXPECT_EQ(next->queued_events(), queued) << "the same names, ids, times and properties";
  // A client that takes over the stored events also removes the file, so the same events are not
  // loaded again by the next one.
  EXPECT_FALSE(fs::exists(folder() / "telemetry-queue.json"));

  // Nothing left to send: no file.
  auto empty = quiet_client();
  // Written after the client was made, so the client has not taken it over. Storing finds no
  // events in the file or in the queue and removes the file instead of writing an empty list.
  support::write_text(folder() / "telemetry-queue.json", "[]");
  empty->persist_queue();
  EXPECT_FALSE(fs::exists(folder() / "telemetry-queue.json"));
}

TEST_F(SessionEventsTest, AnotherProcesssStoredEventsAreKeptInFront) {
  auto ours = quiet_client();  // starts with no stored queue
  ours->capture_event("ours", json::object());
  {
    auto other = quiet_client();
    other->capture_event("theirs", json::object());
    other->persist_queue();
  }
  // The file was written after this client started, so the client has not yet seen the events in
  // it. They are put before its own; plain overwriting would lose them.
  ours->persist_queue();
  EXPECT_EQ(names(quiet_client()->queued_events()), (std::vector<std::string>{"theirs", "ours"}));
}

TEST_F(SessionEventsTest, FailuresToStoreAreReportedAndTheRunEndsAllTheSame) {
  // A directory with a child in the file's place can neither be opened for writing nor be replaced
  // by renaming a file over it, so storing fails whatever the permissions.
  fs::create_directories(folder() / "plg-state.json" / "in-the-way");
  auto client = quiet_client();
  ::testing::internal::CaptureStderr();
  track_session_start(client, false);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(stderr_text.find("[plg] failed to persist session-start state: "), std::string::npos) << stderr_text;
  EXPECT_EQ(client->queued_events().size(), 4u) << "the events are queued all the same";

  fs::create_directories(folder() / "telemetry-queue.json" / "in-the-way");
  // The two failures are reported in different places: the session state on stderr, the queue as a
  // logged warning. The capture is therefore installed only for the end.
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  track_session_end(client);
  EXPECT_EQ(warnings(*capture), std::vector<std::string>{"Failed to persist telemetry queue"});
}

}  // namespace
}  // namespace korvane::telemetry
