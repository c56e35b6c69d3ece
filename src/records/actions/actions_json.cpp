// The two conversions of actions.json between its text and its record.
#include "records/actions/actions_json.h"

namespace korvane::records {

CodecResult<ActionsJson> deserialize_actions_json(std::string_view text) { return codec::from_text<ActionsJson>(text); }

std::string serialize_actions_json(const ActionsJson& actions) { return codec::to_pretty(actions); }

}  // namespace korvane::records
