// Creating the analytics client from the per-user folder, and queueing events:
// the device id, the cached flags, the previous run's unsent events, the
// library keys, the restricted mode and the queue's bound.
#include "services/telemetry/analytics_client.h"

#include <sys/stat.h>

#include "analytics_fixture.h"
#include "base/rfc3339_instant.h"
#include "store/state/state.h"
#include "services/telemetry/user_files.h"

namespace korvane::telemetry {
namespace {

// The tests put files into the temporary per-user folder, or leave it empty, then create a client
// and compare its id, flags and queue with what is on disk afterwards. The files have to be in
// place before make_client, because creating the client is the step that reads them. Captured
// events stay in memory and are read back through queued_events. No test here starts a loop, and
// the one that captures many events clears the host, so nothing drains a queue between capture and
// check.
class AnalyticsClientTest : public AnalyticsTest {};

// The cases pin what counts as a valid stored id: 26 letters and digits, in either case, with a
// trailing newline tolerated. The invalid ones are an empty file, 25 characters, 27 characters,
// and 26 characters with a dash among them.
TEST_F(AnalyticsClientTest, TheDeviceIdIsKeptWhenValidAndMadeAnewOtherwise) {
  const std::string id = "01J8ZQ4K6M3V5X7Y9A1B2C3D4E";
  const struct {
    std::string content;
    bool kept;
  } cases[] = {
      {id, true},
      {id + "\n", true},
      {"abcdefghjkmnpqrstvwxyz0123", true},
      {"", false},
      {id.substr(1), false},
      {id + "F", false},
      {"01J8ZQ4K6M3V5X7Y9A1B2C3D-E", false},
  };
  for (const auto& c : cases) {
    support::write_text(folder() / "device-id", c.content);
    auto client = make_client();
    // An unusable file still means the application ran here before, so only a missing file counts
    // as a first launch.
    EXPECT_FALSE(client->first_launch()) << c.content;
    if (c.kept) {
      // The cut to 26 characters drops the newline of the second case. The file check after it
      // compares the full 27 bytes, so the client trims in memory only.
      EXPECT_EQ(client->distinct_id(), c.content.substr(0, 26)) << c.content;
      EXPECT_EQ(file("device-id"), c.content) << "a valid file is not rewritten";
    } else {
      // A new id cannot be foretold, so it is checked by form, then against the rejected content,
      // then against the file, which must hold exactly that id for the next run to find it.
      EXPECT_TRUE(is_valid_device_id(client->distinct_id())) << c.content;
      EXPECT_NE(client->distinct_id(), c.content);
      EXPECT_EQ(file("device-id"), client->distinct_id()) << c.content;
    }
  }
}

TEST_F(AnalyticsClientTest, AMissingDeviceIdIsAFirstLaunchOnce) {
  auto first = make_client();
  EXPECT_TRUE(first->first_launch());
  const std::string id = first->distinct_id();
  EXPECT_EQ(id.size(), 26u);
  EXPECT_EQ(file("device-id"), id);
  struct stat info {};
  // The call must succeed before the mode is looked at, or the zeroed struct would be compared
  // instead.
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  // The mask strips the file type bits and leaves the permissions: all rights for the owner, none
  // for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the per-user folder is private";

  // The second client finds the file the first one wrote, so it takes over the same id and no
  // longer reports a first launch.
  auto second = make_client();
  EXPECT_FALSE(second->first_launch());
  EXPECT_EQ(second->distinct_id(), id);
}

TEST_F(AnalyticsClientTest, CachedFlagsAreReadAndABrokenFileIsLeftAlone) {
  support::write_text(folder() / "feature-flags.json", R"({"beta":true,"variant":"b"})");
  EXPECT_EQ(make_client()->feature_flags(), (json{{"beta", true}, {"variant", "b"}}));

  // The log capture starts after the good file was read, so the single warning expected below
  // belongs to the broken file.
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  // This is valid JSON but an array, so the flags are refused for their shape and not only for
  // failing to parse.
  support::write_text(folder() / "feature-flags.json", "[1,2]");
  EXPECT_EQ(make_client()->feature_flags(), json::object());
  EXPECT_EQ(file("feature-flags.json"), "[1,2]");
  EXPECT_EQ(warnings(*capture), (std::vector<std::string>{"Corrupted feature-flags.json, starting fresh"}));
  EXPECT_EQ(capture->events().back().target, "korvane_lib::telemetry");
}

TEST_F(AnalyticsClientTest, ThePreviousRunsEventsAreTakenInAndTheFileDeleted) {
  // The two literals join into one JSON array with two complete events.
  const std::string stored = R"([{"event":"a","distinct_id":"d","timestamp":"t1","properties":{"x":1}},)"
                             R"({"event":"b","distinct_id":"d","timestamp":"t2","properties":{}}])";
  support::write_text(folder() / "telemetry-queue.json", stored);
  auto client = make_client();
  EXPECT_EQ(names(client->queued_events()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(client->queued_events()[0].properties.at("x"), 1);
  EXPECT_EQ(client->queued_events()[1].timestamp, "t2");
  // The file goes once its events are in the queue, so a later client cannot take in and send the
  // same events again.
  EXPECT_FALSE(fs::exists(folder() / "telemetry-queue.json"));

  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  // In the last content the first event is complete and the second lacks its timestamp. The queue
  // is still expected empty, so one bad event discards the whole file.
  for (const std::string broken : {"[]", "{}", "not json",
                                   R"([{"event":"a","distinct_id":"d","timestamp":"t","properties":{}},)"
                                   R"({"event":"b","distinct_id":"d","properties":{}}])"}) {
    support::write_text(folder() / "telemetry-queue.json", broken);
    EXPECT_TRUE(make_client()->queued_events().empty()) << broken;
    EXPECT_FALSE(fs::exists(folder() / "telemetry-queue.json")) << broken;
  }
  // Four contents give three warnings, since the empty array is a valid queue with nothing in it.
  EXPECT_EQ(warnings(*capture), std::vector<std::string>(3, "Corrupted telemetry-queue.json, starting fresh"))
      << "[] is no corruption";

  // A queue file that cannot be read stays where it is.
  fs::create_directories(folder() / "telemetry-queue.json");
  // A directory under the file's name makes the reading itself fail, before any parsing. That path
  // gives its own warning and deletes nothing.
  EXPECT_TRUE(make_client()->queued_events().empty());
  EXPECT_TRUE(fs::is_directory(folder() / "telemetry-queue.json"));
  // The capture still holds the three corruption warnings from the loop, so only the last one is
  // compared.
  EXPECT_EQ(warnings(*capture).back(), "Failed to read telemetry-queue.json");
}

TEST_F(AnalyticsClientTest, AnEventCarriesTheIdTheTimeAndTheLibraryKeys) {
  auto client = make_client();
  client->capture_event("view.opened", {{"view", "board"}});
  client->capture_event("custom.lib", {{"$lib", "mine"}, {"$lib_version", nullptr}});
  // Properties that are not an object are dropped but the event is kept, which leaves it with the
  // two library keys alone.
  client->capture_event("odd", json::array({1, 2}));
  auto events = client->queued_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].distinct_id, client->distinct_id());
  EXPECT_EQ(events[0].properties, (decltype(events[0].properties){
                                      {"$lib", "korvane-desktop"}, {"$lib_version", "1.3.0"}, {"view", "board"}}));
  EXPECT_EQ(events[1].properties.at("$lib"), "mine");
  EXPECT_TRUE(events[1].properties.at("$lib_version").is_null()) << "a caller's value stays, null too";
  EXPECT_EQ(events[2].properties.size(), 2u);
  // The time is written with a numeric UTC offset and not with a Z.
  EXPECT_TRUE(events[0].timestamp.ends_with("+00:00")) << events[0].timestamp;
  EXPECT_TRUE(parse_rfc3339(events[0].timestamp)) << events[0].timestamp;

  // A switch of the id applies to later events only.
  client->switch_distinct_id("github:someone");
  client->capture_event("after", json::object());
  // The list is fetched again because the earlier one is a snapshot without the new event.
  events = client->queued_events();
  EXPECT_NE(events[0].distinct_id, "github:someone");
  EXPECT_EQ(events.back().distinct_id, "github:someone");
}

TEST_F(AnalyticsClientTest, RestrictedModeKeepsOnlyTheSessionEventsFromTheFirstOn) {
  AnalyticsOptions restricted = options();
  restricted.restricted = true;
  auto client = make_client(restricted);
  // Each name goes through both capture calls, so a name that passes shows up twice: 16 calls
  // leave 6 events. The match is exact, so another case or a trailing blank is enough to be
  // dropped.
  for (const char* name : {"session.started", "task.created", "$identify", "Session.Started", "session.ended ",
                           "app.updated", "session.ended", "SESSION.ENDED"}) {
    client->capture_event(name, json::object());
    client->capture(name, json::object());
  }
  EXPECT_EQ(names(client->queued_events()),
            (std::vector<std::string>{"session.started", "session.started", "app.updated", "app.updated",
                                      "session.ended", "session.ended"}));
  client->set_restricted(false);
  client->capture_event("task.created", json::object());
  EXPECT_EQ(client->queued_events().back().event, "task.created");
}

TEST_F(AnalyticsClientTest, TheQueueKeepsTheNewestThousandEvents) {
  AnalyticsOptions quiet = options();
  quiet.host.clear();  // no early flush may empty the queue meanwhile
  auto client = make_client(quiet);
  // The events are e0 to e1000, one more than the bound, so just the oldest, e0, falls out.
  for (int i = 0; i < 1001; ++i) client->capture_event("e" + std::to_string(i), json::object());
  auto events = client->queued_events();
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events.front().event, "e1");
  EXPECT_EQ(events.back().event, "e1000");
}

TEST_F(AnalyticsClientTest, TheTrackRoadAddsTheDefaultsAndTheFrontEndRoadDoesNot) {
  auto client = make_client();
  auto app = state::AppState::create();
  *app->telemetry.lock() = client;
  // The caller passes a platform of its own, which must win over any default under the same key.
  track(*app, "task.created", {{"task_id", "t1"}, {"platform", "mine"}});
  capture_frontend_event(*app, "task.created", {{"task_id", "t1"}});
  auto events = client->queued_events();
  ASSERT_EQ(events.size(), 2u);
  std::vector<std::string> tracked;
  for (const auto& [key, value] : events[0].properties) tracked.push_back(key);
  // The keys come out sorted, with the dollar sign ahead of the letters, so the whole list can be
  // compared at once.
  EXPECT_EQ(tracked,
            (std::vector<std::string>{"$lib", "$lib_version", "app_version", "arch", "audience", "cohort_week",
                                      "is_first_launch_session", "os_version", "platform", "task_id", "tier"}));
  EXPECT_EQ(events[0].properties.at("platform"), "mine");
  EXPECT_EQ(events[0].properties.at("is_first_launch_session"), true) << "this client made the device id";
  EXPECT_EQ(events[1].properties.size(), 3u) << "task_id and the two library keys";
}

}  // namespace
}  // namespace korvane::telemetry
