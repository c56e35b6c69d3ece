// One analytics event as the client queues it, and its text forms: the record
// of the unsent-event queue file and the sorted value a batch carries.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/codec_error.h"

namespace korvane::telemetry {

struct PostHogEvent {
  std::string event;
  std::string distinct_id;
  std::string timestamp;  // any text on reading; the client writes RFC 3339 with "+00:00"
  // Unordered; a name given twice keeps its later value.
  std::map<std::string, nlohmann::json, std::less<>> properties;
  bool operator==(const PostHogEvent&) const = default;
};

// {"event":…,"distinct_id":…,"timestamp":…,"properties":{…}}, compact.
std::string serialize_posthog_event(const PostHogEvent& event);

// The event that serialize_posthog_event wrote.
codec::CodecResult<PostHogEvent> parse_posthog_event(std::string_view text);

// "[", the events in order separated by ",", "]", no white space: the queue file.
std::string serialize_posthog_event_batch(const std::vector<PostHogEvent>& events);

// The queue file's text: a JSON array of events; one bad event fails the whole.
codec::CodecResult<std::vector<PostHogEvent>> parse_posthog_event_queue(std::string_view text);

// The event as a value tree with every object's keys in byte order
// (distinct_id, event, properties, timestamp), as a batch sends it.
nlohmann::json posthog_event_value(const PostHogEvent& event);

}  // namespace korvane::telemetry
