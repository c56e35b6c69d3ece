// Loads the desktop application library that sits beside the launcher executable.
#pragma once

#include <string>

#include "base/result.h"

namespace korvane::platform {

// Entry point exported by the application library.
using AppMain = int (*)(int argc, char** argv);

// Folder of the running executable, resolved through /proc/self/exe.
Result<std::string> executable_dir();

// Opens <executable dir>/<library_name> and finds its `korvane_app_main`.
Result<AppMain> load_application(const std::string& library_name);

}  // namespace korvane::platform
