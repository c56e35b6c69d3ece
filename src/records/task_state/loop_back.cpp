// The actor's own entry points: its value tree for event payloads and its text reader.
#include "records/task_state/loop_back.h"

namespace korvane::records {

nlohmann::json serialize_loop_back_actor(const LoopBackActor& actor) { return codec::to_value(actor); }

CodecResult<LoopBackActor> deserialize_loop_back_actor(std::string_view text) {
  return codec::from_text<LoopBackActor>(text);
}

}  // namespace korvane::records
