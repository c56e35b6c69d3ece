// Batches against the stand-in service: the exact body and headers, what an
// answer does to the queue, at most one batch in flight, the early flush and
// the flush loop; and a build without host or key, which sends nothing.
#include <thread>

#include "analytics_fixture.h"
#include "services/telemetry/session_events.h"

namespace korvane::telemetry {
namespace {

using support::eventually;

class BatchFlushTest : public AnalyticsTest {
 protected:
  // The range is half open, as in the helper below, so capturing 0 to 3 queues e0, e1 and e2 and
  // equals numbered(0, 3).
  void capture_numbered(AnalyticsClient& client, int from, int to) {
    for (int i = from; i < to; ++i) client.capture_event("e" + std::to_string(i), json::object());
  }
  static std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> found;
    for (int i = from; i < to; ++i) found.push_back("e" + std::to_string(i));
    return found;
  }
};

TEST_F(BatchFlushTest, OneCompactBodyWithEveryKeySortedAndTheClientsHeaders) {
  auto client = make_client();
  // The keys are given out of order on both levels, z before a and y before b, so the body
  // compared below shows that nested objects are sorted too.
  client->capture_event("task.created", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}});
  client->capture_event("$set", {{"$set", {{"tier", "solo"}, {"app_version", "1.3.0"}}}});
  // The timestamps are needed for the expected body and must be taken now, because an accepted
  // flush empties the queue.
  const auto queued = client->queued_events();
  client->flush_posthog_batch();

  auto requests = server_.requests_to("/batch");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "korvane-desktop/1.3.0");
  const std::string id = client->distinct_id();
  // The body is compared as text and not as parsed JSON, since parsing would hide spaces and key
  // order. The literal is split only where the key, the id and the times go in.
  EXPECT_EQ(requests[0].body,
            R"({"api_key":")" + kTestApiKey +
                R"(","batch":[)"
                R"({"distinct_id":")" +
                id +
                R"(","event":"task.created","properties":{"$lib":"korvane-desktop",)"
                R"("$lib_version":"1.3.0","a":{"b":3,"y":2},"z":1},"timestamp":")" +
                queued[0].timestamp +
                R"("},)"
                R"({"distinct_id":")" +
                id +
                R"(","event":"$set","properties":{"$lib":"korvane-desktop",)"
                R"("$lib_version":"1.3.0","$set":{"app_version":"1.3.0","tier":"solo"}},"timestamp":")" +
                queued[1].timestamp + R"("}]})");
  EXPECT_TRUE(client->queued_events().empty()) << "accepted: the events are gone";

  client->flush_posthog_batch();
  EXPECT_EQ(server_.requests().size(), 1u) << "nothing queued, nothing sent";
}

TEST_F(BatchFlushTest, WithoutAnAcceptingAnswerEveryEventStays) {
  std::uint16_t dead_port = 0;
  {
    StandinHttpServer gone;
    // The port follows the last colon; the first one belongs to the scheme.
    dead_port = static_cast<std::uint16_t>(std::stoi(gone.base_url().substr(gone.base_url().rfind(':') + 1)));
  }
  StandinAnswer failed;
  failed.status = 500;
  StandinAnswer moved;
  // 300 is the first status past the 2xx range, so it tests the edge of what counts as accepted.
  moved.status = 300;
  StandinAnswer closed;
  closed.kind = StandinAnswer::Kind::close;
  StandinAnswer hang;
  hang.kind = StandinAnswer::Kind::hang;
  const struct {
    const char* name;
    std::optional<StandinAnswer> answer;  // none: nobody listens
    std::string warning;
    std::optional<std::string> field;
  } cases[] = {
      {"500", failed, "PostHog batch flush returned non-success status", "500"},
      {"300", moved, "PostHog batch flush returned non-success status", "300"},
      {"closed", closed, "PostHog batch flush failed", std::nullopt},
      {"hang", hang, "PostHog batch flush failed", std::nullopt},
      {"refused", std::nullopt, "PostHog batch flush failed", std::nullopt},
  };
  for (const auto& c : cases) {
    AnalyticsOptions pointed = options();
    if (c.answer) {
      server_.script("/batch", *c.answer);
    } else {
      pointed.host = "http://127.0.0.1:" + std::to_string(dead_port);
    }
    auto client = make_client(pointed);
    capture_numbered(*client, 0, 3);
    // The capture is made anew for every case, so exactly one warning can be expected from each
    // flush.
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);
    client->flush_posthog_batch();
    EXPECT_EQ(names(client->queued_events()), numbered(0, 3)) << c.name;
    EXPECT_FALSE(client->flush_in_progress()) << c.name << ": a later flush may try again";
    ASSERT_EQ(warnings(*capture), std::vector<std::string>{c.warning}) << c.name;
    const auto warned = last_warning(*capture);
    // An answer with a refusing status is logged with that status, while a request that got no
    // answer is logged with an error text.
    if (c.field) {
      EXPECT_EQ(warned.field("status"), *c.field) << c.name;
    } else {
      EXPECT_TRUE(warned.field("error")) << c.name;
    }
    // Only the hang must name the time limit. The case lasts as long as the total timeout set in
    // the options.
    if (std::string(c.name) == "hang") {
      EXPECT_NE(warned.field("error").value_or("").find("did not answer in time"), std::string::npos)
          << warned.field("error").value_or("");
    }

    // The next attempt sends the same events again, with those captured since.
    server_.script("/batch", {});
    // This makes a fourth event, so the retry has to carry the three kept ones and this one.
    client->capture_event("later", json::object());
    client->flush_posthog_batch();
    // In the refused case the client still points at the dead port, so the retry cannot arrive and
    // is not checked.
    if (c.answer) {
      EXPECT_EQ(batches().back()["batch"].size(), 4u) << c.name;
      EXPECT_TRUE(client->queued_events().empty()) << c.name;
    }
  }
}

TEST_F(BatchFlushTest, AnAcceptedBatchIsDoneWhateverItsBodyDoes) {
  StandinAnswer endless;  // a 200 whose body never ends
  endless.kind = StandinAnswer::Kind::endless_body;
  endless.body = "{";
  StandinAnswer big;  // a 200 whose body is past the cap
  // 4096 bytes are four times the cap of 1024 set below, so reading the body must break off.
  big.body = std::string(4096, 'x');
  for (const auto& answer : {endless, big}) {
    server_.script("/batch", answer);
    AnalyticsOptions capped = options();
    capped.batch_limits.max_body = 1024;
    auto client = make_client(capped);
    capture_numbered(*client, 0, 3);
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);
    client->flush_posthog_batch();
    // The status alone decides. If a body that cannot be read to its end counted as a failure, the
    // service would get the same events twice.
    EXPECT_TRUE(client->queued_events().empty()) << "accepted: not kept to be sent again";
    EXPECT_TRUE(warnings(*capture).empty());
  }
  // One batch for each of the two answers, so neither was retried.
  EXPECT_EQ(batches().size(), 2u);
}

TEST_F(BatchFlushTest, NoBatchOnceTheQueueIsStoredForTheNextRun) {
  auto client = make_client();
  capture_numbered(*client, 0, 3);
  // The end of the session writes the queue to the file. A batch sent after that would deliver
  // events that the next run reads from the file and sends again.
  track_session_end(client);
  client->flush_posthog_batch();
  // These 27 events would be enough to start an early flush, so that way out must be shut as well
  // as the direct call.
  capture_numbered(*client, 3, 30);  // past the early-flush count
  client->flush_posthog_batch();
  EXPECT_TRUE(server_.requests_to("/batch").empty()) << "the stored events are the next run's to send";
  EXPECT_NE(file("telemetry-queue.json").find(R"("event":"e2")"), std::string::npos);
}

TEST_F(BatchFlushTest, OneBatchInFlightAndOnlyItsEventsRemoved) {
  StandinAnswer held;
  // Any 2xx status accepts a batch, not only 200.
  held.status = 202;
  held.held = true;
  server_.script("/batch", held);
  auto client = make_client();
  capture_numbered(*client, 0, 5);
  // The flush blocks until its answer comes, so it needs a thread of its own while the test goes
  // on.
  std::thread first([&] { client->flush_posthog_batch(); });
  // Once the request is open, its five events are fixed, and whatever is captured from here on is
  // not part of it.
  ASSERT_TRUE(eventually([&] { return server_.open_requests() == 1; }));
  EXPECT_TRUE(client->flush_in_progress());

  client->flush_posthog_batch();  // returns at once: a batch is under way
  capture_numbered(*client, 5, 8);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(client->flush_in_progress()) << "the second flush left the flag alone";

  server_.release("/batch");
  // The sent events leave the queue only after the answer, so the flush must have returned before
  // the queue is read.
  first.join();
  EXPECT_EQ(names(client->queued_events()), numbered(5, 8)) << "captured during the request: still queued";
  EXPECT_EQ(batches()[0]["batch"].size(), 5u);
  EXPECT_EQ(server_.most_open_requests(), 1u);
}

TEST_F(BatchFlushTest, TheBoundNeverCostsAnUnsentEventOnASuccessfulFlush) {
  StandinAnswer held;
  held.held = true;
  server_.script("/batch", held);
  auto client = make_client();
  capture_numbered(*client, 0, 19);
  EXPECT_TRUE(server_.requests().empty()) << "19 queued: no early flush";
  capture_numbered(*client, 19, 20);  // the 20th starts one
  // The early flush does not hold up the capture call: the answer is held, yet the test gets here.
  ASSERT_TRUE(eventually([&] { return server_.open_requests() == 1; }));
  ASSERT_EQ(batches()[0]["batch"].size(), 20u);

  // 990 more while it is under way: the bound drops e0..e9, all of them in the batch.
  capture_numbered(*client, 20, 1010);
  // 20 and 990 make 1010 events, 10 over the bound, so the queue now begins with e10.
  EXPECT_EQ(client->queued_events().size(), 1000u);
  EXPECT_EQ(client->queued_events().front().event, "e10");
  EXPECT_EQ(server_.requests().size(), 1u) << "no second batch while one is in flight";

  server_.release("/batch");
  // The end of the flight is awaited by its flag, as the queue does not run empty here.
  ASSERT_TRUE(eventually([&] { return !client->flush_in_progress(); }));
  const auto left = client->queued_events();
  // Taking 20 events off the front would remove e10 to e29 and lose e20 to e29 unsent. Only e10 to
  // e19 may go, which leaves the 990 from e20 to e1009.
  EXPECT_EQ(names(left), numbered(20, 1010)) << "exactly the 20 sent events went";
}

TEST_F(BatchFlushTest, TheLoopSendsThePreviousRunsEventsAtOnceAndThenEveryPeriod) {
  {
    AnalyticsOptions quiet = options();
    // Without a host the first client sends nothing, so its events can only reach the service
    // through the file.
    quiet.host.clear();
    auto previous = make_client(quiet);
    capture_numbered(*previous, 0, 3);
    track_session_end(previous);
  }
  AnalyticsOptions looping = options();
  looping.flush_period = std::chrono::milliseconds(20);
  auto client = make_client(looping);
  // This has to be checked before the loop starts, since the queue may be emptied at any moment
  // afterwards. The end of the session added the fourth event.
  EXPECT_EQ(names(client->queued_events()), (std::vector<std::string>{"e0", "e1", "e2", "session.ended"}));
  client->start_flush_loop();
  ASSERT_TRUE(eventually([&] { return client->queued_events().empty(); }));
  EXPECT_EQ(batches()[0]["batch"].size(), 4u);

  // One event is far below the early-flush count, so only a further round of the loop can send it.
  client->capture_event("next", json::object());
  ASSERT_TRUE(eventually([&] { return client->queued_events().empty(); }));
  EXPECT_EQ(batches().back()["batch"][0]["event"], "next");
}

TEST_F(BatchFlushTest, ABuildWithoutHostOrKeySendsNothingAndStillKeepsItsFiles) {
  // The cases lack both values, only the host, and only the key. The last one points at a server
  // that would answer, so the missing key alone must stop the sending.
  for (const auto& [host, key] :
       {std::pair<std::string, std::string>{"", ""}, {"", kTestApiKey}, {server_.base_url(), ""}}) {
    AnalyticsOptions unset = options();
    unset.host = host;
    unset.api_key = key;
    unset.flush_period = std::chrono::milliseconds(1);
    unset.flag_period = std::chrono::milliseconds(1);
    auto client = make_client(unset);
    track_session_start(client, false);
    // 25 events pass the early-flush count, so that path is tried along with the direct calls.
    capture_numbered(*client, 0, 25);
    client->flush_posthog_batch();
    client->refresh_feature_flags();
    track_session_end(client);
    EXPECT_FALSE(file("device-id").empty());
    EXPECT_FALSE(file("plg-state.json").empty());
    // e24 is the last of the 25, so the stored queue reaches to its newest numbered event.
    EXPECT_NE(file("telemetry-queue.json").find(R"("event":"e24")"), std::string::npos);
    // A file left behind would be taken in by the next client, and its events would mix with those
    // of the next case.
    fs::remove(folder() / "telemetry-queue.json");
  }
  // The requests to every path are counted, so the flag refresh is covered as well as the batches.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace korvane::telemetry
