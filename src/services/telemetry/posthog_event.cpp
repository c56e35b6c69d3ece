// The codec of analytics events and of their list in the queue file.
#include "services/telemetry/posthog_event.h"

#include "base/codec/record.h"

namespace korvane::codec {

// Maps the event struct to and from JSON through one field table, which the text functions and the
// value function share, for a single event as for a list. The header spells out the type of the
// properties map itself, so this check stops the build if that type drifts from the codec's Map.
static_assert(std::is_same_v<decltype(telemetry::PostHogEvent::properties), Map<nlohmann::json>>);

template <>
struct Spec<telemetry::PostHogEvent> {
  static constexpr std::string_view name = "PostHogEvent";
  // The compact text follows this order, so moving an entry changes the text of every event
  // written.
  static inline const auto fields = std::tuple{
      req("event", &telemetry::PostHogEvent::event),
      req("distinct_id", &telemetry::PostHogEvent::distinct_id),
      req("timestamp", &telemetry::PostHogEvent::timestamp),
      req("properties", &telemetry::PostHogEvent::properties),
  };
};

}  // namespace korvane::codec

namespace korvane::telemetry {

std::string serialize_posthog_event(const PostHogEvent& event) { return codec::to_compact(event); }

codec::CodecResult<PostHogEvent> parse_posthog_event(std::string_view text) {
  return codec::from_text<PostHogEvent>(text);
}

std::string serialize_posthog_event_batch(const std::vector<PostHogEvent>& events) { return codec::to_compact(events); }

codec::CodecResult<std::vector<PostHogEvent>> parse_posthog_event_queue(std::string_view text) {
  return codec::from_text<std::vector<PostHogEvent>>(text);
}

nlohmann::json posthog_event_value(const PostHogEvent& event) { return codec::to_value(event); }

}  // namespace korvane::telemetry
