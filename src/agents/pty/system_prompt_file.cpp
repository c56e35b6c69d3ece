// Writing the system-prompt file.
#include "agents/pty/system_prompt_file.h"

#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/io_error.h"
#include "platform/containment/run_marks.h"

namespace korvane::pty {

namespace fs = std::filesystem;

// Picks a folder and creates a new private file there for the prompt, handing back its path or an
// error text. An unset, empty or relative XDG_RUNTIME_DIR falls through to the temporary folder,
// and a failed lookup of that to /tmp.
fs::path system_prompt_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : temporary;
}

Result<fs::path> write_system_prompt_file(std::string_view text) {
  // The ULID gives each call its own name, so the exclusive creation below does not collide with
  // another session's file.
  const fs::path file =
      system_prompt_folder() / ("korvane-sysprompt-" + platform::own_run_mark() + "-" + new_ulid_lower() + ".txt");
  auto written = try_create_new_private_file(file, text);
  if (!written)
    return fail("Failed to write system prompt to temp file " + file.string() + ": " +
                io_error_text(written.error().error_number));
  return file;
}

}  // namespace korvane::pty
