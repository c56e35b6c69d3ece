// Resolving and creating the context drop folder under the application-data folder.
#include "agents/watcher/context_drop_dir.h"

#include "base/io_error.h"
#include "platform/dirs.h"

namespace korvane::watcher {

namespace fs = std::filesystem;

Result<fs::path> context_drop_dir() {
  auto data = platform::app_data_dir();
  if (!data) return fail("Failed to resolve app data directory: HOME is not set");
  const fs::path folder = *data / "context";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Failed to create context drop directory: " + io_error_text(error));
  return folder;
}

}  // namespace korvane::watcher
