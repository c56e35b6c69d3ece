// The YAML form of Preferences in preferences.yaml: keys `mode` and `session_recording`.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "store/preferences/preferences.h"

namespace korvane {

// Reads one YAML mapping; only `mode` (text) and `session_recording` (boolean)
// are recognised, other keys are skipped with their values, a missing key takes
// its default, and an empty or null document gives both defaults. A recognised
// key given twice or a value of the wrong kind is an error.
Result<Preferences> parse_preferences_yaml(std::string_view text);

// Exactly the two keys in order, e.g. "mode: standard\nsession_recording: true\n";
// a mode that would not read back as the same text is quoted.
std::string serialize_preferences_yaml(const Preferences& preferences);

}  // namespace korvane
