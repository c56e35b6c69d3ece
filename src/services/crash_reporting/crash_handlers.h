// The crash handlers of a process whose crash-reporting client runs: fatal
// signals and uncaught exceptions leave a record in the crash folder, which
// the next start sends as a fatal event.
#pragma once

#include <filesystem>

namespace korvane::crash_reporting {

// Installs a terminate handler (which names the uncaught exception, then lets
// the previous handler end the process) and the fatal-signal handlers, with
// the modules loaded now as the records' module list. False when the folder
// cannot be used or a handler could not be installed.
bool install_crash_handlers(const std::filesystem::path& folder);

}  // namespace korvane::crash_reporting
