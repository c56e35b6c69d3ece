// Per-user preferences: the analytics choices kept in preferences.yaml in the
// per-user folder, loaded once at start and saved whole on every change.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvane {

struct Preferences {
  std::string mode = "standard";  // the analytics mode; the program sets "standard" or "minimal"
  bool session_recording = true;  // whether the front end may record sessions

  bool operator==(const Preferences&) const = default;
};

// The preferences stored in `dir`/preferences.yaml, or the defaults when the
// file is missing, unreadable, not UTF-8 or not a valid preferences document.
// Never fails and reports nothing.
Preferences load_preferences(const std::filesystem::path& dir);

// Writes `dir`/preferences.yaml whole (atomically, readable by the user only),
// creating `dir` and its parents first.
Result<void> save_preferences(const Preferences& preferences, const std::filesystem::path& dir);

}  // namespace korvane
