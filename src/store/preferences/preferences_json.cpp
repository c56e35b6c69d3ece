// The front end's JSON form of Preferences, through the codec's writer.
#include "store/preferences/preferences_json.h"

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"

namespace korvane {

std::string serialize_preferences_json(const Preferences& preferences) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["mode"] = preferences.mode;
  object["sessionRecording"] = preferences.session_recording;
  return to_compact_json(object);
}

}  // namespace korvane
