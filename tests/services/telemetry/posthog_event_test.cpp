// The analytics event record: its reading, the queue file's compact list and
// the sorted value a batch carries.
#include "services/telemetry/posthog_event.h"

#include <gtest/gtest.h>

namespace korvane::telemetry {
namespace {

using json = nlohmann::json;

// Checks the event codec in both directions: a JSON list is read strictly into events, and events
// are written in two key orders, one for the queue file and one for a batch value. A refused list
// is recognised by a part of its error message. The last step reads back what the writer produced
// and expects an equal event.
TEST(PostHogEventCodec, ReadsTheFourKeysStrictly) {
  auto read = parse_posthog_event_queue(
      R"([{"event":"e","distinct_id":"d","timestamp":"t","properties":{"a":1,"a":2,"n":null}}])");
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].properties.at("a"), 2) << "a repeated property keeps its later value";
  EXPECT_TRUE((*read)[0].properties.at("n").is_null());

  // Strictness applies to the record's own keys. A repeated `event` is refused although a repeated
  // property is accepted, and null is refused for the whole map although a single property may be
  // null.
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"([{"event":"e","distinct_id":"d","timestamp":"t"}])", "missing field `properties`"},
      {R"([{"event":"e","distinct_id":"d","timestamp":"t","properties":null}])", "invalid type: null, expected a map"},
      {R"([{"event":"e","distinct_id":"d","properties":{}}])", "missing field `timestamp`"},
      {R"([{"event":"e","event":"f","distinct_id":"d","timestamp":"t","properties":{}}])", "duplicate field `event`"},
      {R"({})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : refused) {
    auto failed = parse_posthog_event_queue(c.text);
    ASSERT_FALSE(failed) << c.text;
    EXPECT_NE(failed.error().message.find(c.error), std::string::npos) << failed.error().message;
  }
}

TEST(PostHogEventCodec, TheQueueFileIsCompactInDeclaredOrderAndABatchIsSorted) {
  // The properties are given with "z" before "a" to show that they come out sorted, nested objects
  // included.
  PostHogEvent event{
      "task.created", "d1", "2026-07-29T16:23:02.123+00:00", {{"z", 1}, {"a", json{{"y", 2}, {"b", 3}}}}};
  // The record's own keys keep their declared order, event first and properties last.
  EXPECT_EQ(serialize_posthog_event(event),
            R"({"event":"task.created","distinct_id":"d1","timestamp":"2026-07-29T16:23:02.123+00:00",)"
            R"("properties":{"a":{"b":3,"y":2},"z":1}})");
  EXPECT_EQ(serialize_posthog_event_batch({}), "[]");
  // A batch is the single texts joined by commas within brackets, with nothing added between them.
  EXPECT_EQ(serialize_posthog_event_batch({event, event}),
            "[" + serialize_posthog_event(event) + "," + serialize_posthog_event(event) + "]");
  // As a JSON value the outer keys are sorted too, so distinct_id comes before event and timestamp
  // moves to the end.
  EXPECT_EQ(posthog_event_value(event).dump(),
            R"({"distinct_id":"d1","event":"task.created","properties":{"a":{"b":3,"y":2},"z":1},)"
            R"("timestamp":"2026-07-29T16:23:02.123+00:00"})");
  auto back = parse_posthog_event_queue(serialize_posthog_event_batch({event}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->front(), event);
}

}  // namespace
}  // namespace korvane::telemetry
