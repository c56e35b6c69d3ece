// The JSON form of Preferences sent to the front end: {"mode":…,"sessionRecording":…}.
#pragma once

#include <string>

#include "store/preferences/preferences.h"

namespace korvane {

// The compact object with `mode` then `sessionRecording`; the answer of
// telemetry_get_recording_state and the payload of korvane:telemetry-mode-changed.
std::string serialize_preferences_json(const Preferences& preferences);

}  // namespace korvane
