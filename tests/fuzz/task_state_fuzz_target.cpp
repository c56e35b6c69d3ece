// Fuzz target of the task state readers: whatever the bytes, no reader may crash, and what
// a reader accepts must survive writing and reading back unchanged, through the text form
// and the value-tree form alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "base/codec/record.h"
#include "records/task_state/loop_back.h"
#include "records/task_state/ownership_probe.h"
#include "records/task_state/stage_state.h"
#include "records/task_state/state_json.h"
#include "records/task_state/owner_builder.h"
#include "records/task_state/workflow_classification.h"

namespace {

using namespace korvane;

[[noreturn]] void broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "invariant broken: %s\ninput (%zu bytes)\n", what, text.size());
  std::abort();
}

// read -> write (pretty and compact) -> read -> equal, and the value tree reads back too.
template <class T>
void round_trip(std::string_view text, const char* name) {
  const auto first = codec::from_text<T>(text);
  if (!first.has_value()) return;
  const std::string pretty = codec::to_pretty(*first);
  const auto again = codec::from_text<T>(pretty);
  if (!again.has_value() || !(*again == *first)) broken(name, text);
  if (codec::to_pretty(*again) != pretty) broken("written text is not stable", text);
  const auto compact = codec::from_text<T>(codec::to_compact(*first));
  if (!compact.has_value() || !(*compact == *first)) broken("compact round trip", text);
  const auto tree = codec::from_value<T>(codec::to_value(*first));
  if (!tree.has_value() || !(*tree == *first)) broken("value tree round trip", text);
}

void check(std::string_view text) {
  round_trip<records::StateJson>(text, "state file round trip");
  round_trip<records::StageState>(text, "stage state round trip");
  round_trip<records::LoopBackEntry>(text, "loop-back entry round trip");
  round_trip<records::LoopBackActor>(text, "loop-back actor round trip");
  round_trip<records::WorkflowClassification>(text, "workflow round trip");
  round_trip<records::OwnerBuilder>(text, "owner round trip");

  const auto probe = records::deserialize_ownership_probe(text);
  (void)records::check_task_device_ownership(text, std::string_view("device"));
  const auto state = records::deserialize_state_json(text);
  if (state.has_value()) {
    (void)records::recover_workflow_classification(state->events);
    // Every state file in object form that the full reader takes is a probe that agrees
    // with it (the array forms put the two keys at other positions).
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '{') {
      if (!probe.has_value()) broken("probe refused a state file", text);
      if (state->owner_device_id != probe->owner_device_id || state->status != probe->status) {
        broken("probe and state file disagree", text);
      }
    }
  }

  // A parsed tree goes through the value readers without crashing.
  if (const auto tree = codec::parse_json(text); tree.has_value()) {
    (void)codec::from_value<records::StateJson>(*tree);
    (void)codec::from_value<records::LoopBackActor>(*tree);
    (void)codec::from_value<records::OwnershipProbe>(*tree);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
