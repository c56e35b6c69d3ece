// The free-value writers over JsonEmitter.
#include "base/codec/json_emit.h"

#include <nlohmann/json.hpp>

#include "base/codec/json_emitter.h"

namespace korvane::codec {
namespace {

// One template hands a whole value tree to a fresh JsonEmitter and moves the finished text out, so
// the four public functions differ just in the tree type they take and the Layout they pass.
template <class J>
std::string emit(const J& value, Layout layout) {
  JsonEmitter emitter(layout);
  emitter.value(value);
  return emitter.take();
}

}  // namespace

std::string to_compact_json(const nlohmann::json& value) { return emit(value, Layout::Compact); }
std::string to_pretty_json(const nlohmann::json& value) { return emit(value, Layout::Pretty); }
std::string to_compact_json(const nlohmann::ordered_json& value) { return emit(value, Layout::Compact); }
std::string to_pretty_json(const nlohmann::ordered_json& value) { return emit(value, Layout::Pretty); }

}  // namespace korvane::codec
