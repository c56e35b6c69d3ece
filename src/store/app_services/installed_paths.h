// The programs and folders start-up settles for the agents of one run: the
// program their hooks run for the guard words, the installed status-line
// helper and the folder the helper drops context readings in. Each is set
// once; a later set keeps the first value and gives false.
#pragma once

#include <filesystem>

#include "base/logging/set_once_cell.h"

namespace korvane::app_services {

struct InstalledPaths {
  SetOnceCell<std::filesystem::path> guard_executable;
  SetOnceCell<std::filesystem::path> statusline_helper;
  SetOnceCell<std::filesystem::path> context_drop_dir;
};

}  // namespace korvane::app_services
