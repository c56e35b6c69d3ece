// The two conversions of the task state file between its text and its record.
#include "records/task_state/state_json.h"

namespace korvane::records {

StateJson::StateJson() noexcept = default;
StateJson::StateJson(const StateJson&) = default;
StateJson::StateJson(StateJson&&) noexcept = default;
StateJson& StateJson::operator=(const StateJson&) = default;
StateJson& StateJson::operator=(StateJson&&) noexcept = default;
StateJson::~StateJson() = default;
bool StateJson::operator==(const StateJson&) const = default;

CodecResult<StateJson> deserialize_state_json(std::string_view text) { return codec::from_text<StateJson>(text); }

std::string serialize_state_json(const StateJson& state) { return codec::to_pretty(state); }

}  // namespace korvane::records

KORVANE_CODEC_INSTANTIATE(korvane::records::StateJson);
