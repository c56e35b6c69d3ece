// The feature-flag refresh against the stand-in service: the request, what an
// answer does to the map and to feature-flags.json, and the refresh loop.
#include "analytics_fixture.h"

namespace korvane::telemetry {
namespace {

using support::eventually;

// Scripts an answer for /decide, lets a client refresh its flags, then compares the map in memory,
// feature-flags.json and the request the server recorded. A flag file is written before the client
// is made, so that its content is what the client starts from. An answer has to be scripted before
// the refresh that is to receive it.
class FeatureFlagsTest : public AnalyticsTest {
 protected:
  void answer(int status, std::string body) {
    StandinAnswer scripted;
    scripted.status = status;
    scripted.body = std::move(body);
    server_.script("/decide", scripted);
  }
};

TEST_F(FeatureFlagsTest, TheFlagsOfTheCurrentIdReplaceTheMapAndTheFile) {
  // The stored flag is absent from the answer, so a refresh that merged instead of replacing would
  // leave it behind.
  support::write_text(folder() / "feature-flags.json", R"({"old":true})");
  auto client = make_client();
  answer(200, R"({"featureFlags":{"beta":true,"variant":"b","weights":{"a":1}},"other":1})");
  client->refresh_feature_flags();
  const json expected = {{"beta", true}, {"variant", "b"}, {"weights", {{"a", 1}}}};
  EXPECT_EQ(client->feature_flags(), expected) << "a flag the answer no longer lists is gone";
  // The file holds the inner flag object alone, in compact form; the sibling key "other" is not
  // stored.
  EXPECT_EQ(file("feature-flags.json"), R"({"beta":true,"variant":"b","weights":{"a":1}})");

  auto requests = server_.requests_to("/decide");
  ASSERT_EQ(requests.size(), 1u);
  // Scripts and lookups go by the path alone, while the recorded target also carries the query.
  EXPECT_EQ(requests[0].target, "/decide?v=3");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "korvane-desktop/1.3.0");
  // Compared as raw text, so the order of the two keys counts as well as their values.
  EXPECT_EQ(requests[0].body,
            R"({"api_key":")" + kTestApiKey + R"(","distinct_id":")" + client->distinct_id() + R"("})");

  // The same client is used again: the id is taken at the time of each refresh, not kept from when
  // the client was made.
  client->switch_distinct_id("github:someone");
  // 299 is the last status that counts as success. An empty flag object is a full answer and
  // clears the map and the file, unlike an answer with no flag object, which leaves both alone.
  answer(299, R"({"featureFlags":{}})");
  client->refresh_feature_flags();
  EXPECT_EQ(json::parse(server_.requests_to("/decide").back().body)["distinct_id"], "github:someone");
  EXPECT_EQ(client->feature_flags(), json::object());
  EXPECT_EQ(file("feature-flags.json"), "{}");
}

TEST_F(FeatureFlagsTest, AnAnswerWithoutAFlagObjectChangesNothing) {
  support::write_text(folder() / "feature-flags.json", R"({"kept":1})");
  auto client = make_client();
  // Three outcomes are told apart. JSON without a flag object is ignored silently, text that is
  // not JSON gives a parse warning, and a status from 300 up is refused even with well-formed
  // flags in its body. The 204 passes the status check but its empty body does not parse.
  const struct {
    int status;
    const char* body;
    std::optional<std::string> warning;
  } cases[] = {
      {200, R"({"featureFlags":[1]})", std::nullopt},
      {200, R"({"other":{}})", std::nullopt},
      {200, "[1]", std::nullopt},
      {204, "", "Failed to parse feature flags response"},
      {200, "<html>", "Failed to parse feature flags response"},
      {300, R"({"featureFlags":{"x":1}})", "Feature flags fetch returned non-success status"},
      {404, R"({"featureFlags":{"x":1}})", "Feature flags fetch returned non-success status"},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    // Each case has a capture of its own, so the warnings compared below come from that case
    // alone. The pipeline is set for this thread, and the refresh logs on the thread that calls
    // it.
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);
    client->refresh_feature_flags();
    EXPECT_EQ(client->feature_flags(), (json{{"kept", 1}})) << c.body;
    EXPECT_EQ(file("feature-flags.json"), R"({"kept":1})") << c.body;
    // The whole list is compared, so a case without a warning also fails when an unexpected one is
    // logged.
    EXPECT_EQ(warnings(*capture), c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{})
        << c.status << " " << c.body;
    if (c.status >= 300) {
      EXPECT_EQ(last_warning(*capture).field("status"), std::to_string(c.status));
    }
  }

  StandinAnswer hang;
  hang.kind = StandinAnswer::Kind::hang;
  server_.script("/decide", hang);
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  // This call blocks until the request gives up, so its return is part of what is tested.
  client->refresh_feature_flags();
  EXPECT_EQ(warnings(*capture), std::vector<std::string>{"Failed to fetch feature flags"})
      << "a hung request ends at its limit, and the next refresh can run";
}

TEST_F(FeatureFlagsTest, TheLoopRefreshesAfterEachPeriodInEveryMode) {
  AnalyticsOptions looping = options();
  // The restricted mode holds back events but must not stop the flag refresh.
  looping.restricted = true;
  looping.flag_period = std::chrono::milliseconds(20);
  auto client = make_client(looping);
  answer(200, R"({"featureFlags":{"beta":true}})");
  client->start_feature_flag_refresh();
  // Two requests are awaited because a single one would not show that the loop repeats.
  ASSERT_TRUE(eventually([&] { return server_.requests_to("/decide").size() >= 2; }));
  EXPECT_EQ(client->feature_flags(), (json{{"beta", true}}));
}

}  // namespace
}  // namespace korvane::telemetry
