// The order of release versions, to tell whether an offered version is newer
// than the running one.
#pragma once

#include <string_view>

namespace korvane::updater {

// Negative when `a` is older than `b`, 0 when equal, positive when newer.
// Dotted numbers compare part by part (a missing part counts 0, a part that is
// not a number counts 0, as the front end counts them); a leading "v" and build
// metadata after "+" are ignored; with equal numbers a pre-release ("-rc.1")
// is older than the release, and pre-releases compare by their dotted
// identifiers, numbers below words.
int compare_versions(std::string_view a, std::string_view b);

inline bool is_newer_version(std::string_view candidate, std::string_view running) {
  return compare_versions(candidate, running) > 0;
}

}  // namespace korvane::updater
