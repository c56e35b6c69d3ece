// What the context gauge tells beyond a reading: the binding of a session to
// its owner that the front end gets, and what came of reading one report file.
#pragma once

#include <string>

namespace korvane::context_gauge {

// The payload of "context:session".
struct ContextSessionEvent {
  std::string claude_session_uuid;
  std::string owner_kind;
  std::string owner_id;
  std::string stage;
  bool resumed = false;
};

enum class IngestOutcome {
  stored,         // attributed, stored and emitted
  owner_unknown,  // parsed, but no owner known: nothing stored or emitted
  unreadable,     // not readable, not JSON, or without a non-empty string session_id
};

}  // namespace korvane::context_gauge
