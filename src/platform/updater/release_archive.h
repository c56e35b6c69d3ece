// The release artifact: one tar archive (ustar, as `tar --format=ustar` writes
// it) holding the desktop program's two files, the launcher and the
// application library it loads from its own folder. The signature covers the
// archive, so nothing in it is read before the whole download verified.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::updater {

inline constexpr std::string_view kLauncherFileName = "korvane";
inline constexpr std::string_view kApplicationLibraryFileName = "libkorvane_app.so";

struct ReleaseFiles {
  std::string launcher;
  std::string library;
};

// The two files of a release archive. Refused: anything that is not a tar
// archive, a damaged header or a short file, an entry other than a regular
// file or a folder entry ("./"), a path with a folder in it, a name other than
// the two, either name twice, or either file missing.
Result<ReleaseFiles> read_release_archive(std::string_view archive);

}  // namespace korvane::updater
