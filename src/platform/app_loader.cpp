// dlopen of the application library; keeps GUI libraries out of the hook path.
#include "platform/app_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform {

// Finds the running executable's folder and loads the application library from there by full path,
// so dlopen does not use its library search path. Failures come back as results with the reason in
// the text.
Result<std::string> executable_dir() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return fail(std::string("cannot resolve /proc/self/exe: ") + std::strerror(errno));
  std::string path(buffer, static_cast<size_t>(length));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return fail("executable path has no folder: " + path);
  // "/opt/app/run" gives "/opt/app"; for "/run" the slash itself is kept, so the folder is "/" and
  // not empty.
  return path.substr(0, slash == 0 ? 1 : slash);
}

Result<AppMain> load_application(const std::string& library_name) {
  auto dir = KORVANE_TRY(executable_dir());
  std::string path = dir + "/" + library_name;
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return fail(std::string("cannot load ") + path + ": " + (why ? why : "unknown error"));
  }
  void* symbol = dlsym(handle, "korvane_app_main");
  if (symbol == nullptr) return fail(path + " has no korvane_app_main");
  return reinterpret_cast<AppMain>(symbol);
}

}  // namespace korvane::platform
