// The executable and shared libraries mapped into this process, for the
// crash reporter's module list (which lets the service symbolise addresses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::platform {

struct LoadedModule {
  std::string path;      // as the loader names it; the executable's own path for the program
  std::uintptr_t start;  // lowest mapped address
  std::uintptr_t size;   // bytes from `start` to the end of the last loaded segment
  std::string build_id;  // the raw bytes of the GNU build-id note; empty when there is none
};

// In the loader's order (the program first).
std::vector<LoadedModule> loaded_modules();

}  // namespace korvane::platform
