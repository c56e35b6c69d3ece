// Copying the status-line helper into place.
#include "agents/settings/statusline_install.h"

#include <string>
#include <system_error>

#include "agents/settings/agent_guard_settings.h"
#include "base/io_error.h"
#include "base/random_bytes.h"
#include "platform/dirs.h"
#include "platform/self_process.h"

namespace korvane::agent_settings {
namespace {

namespace fs = std::filesystem;

// Refreshes the installed helper from the copy beside the executable, falling back on what is
// already installed. The source is copied under a temporary name and then renamed over the target,
// so a reader of the target never meets a half-written file. A missing source or a failed copy
// becomes an error only when no regular file stands at the target.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Two korvane processes starting at once never share a temporary copy.
fs::path temporary_copy(const fs::path& target) {
  // The target's own folder keeps the rename within one directory; process id 42 gives
  // ".korvane-statusline.42.", then the random part and ".tmp".
  return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(platform::process_id()) + "." +
                                 random_hex(8) + ".tmp");
}

Result<void> copy_then_rename(const fs::path& source, const fs::path& target) {
  const fs::path temporary = temporary_copy(target);
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    // A separate error code, so the clean-up cannot overwrite the cause reported next.
    fs::remove(temporary, ignored);
    return fail(io_error_text(error));
  }
  return {};
}

}  // namespace

Result<fs::path> install_statusline_helper_into(const fs::path& app_data_dir,
                                                const std::optional<fs::path>& executable) {
  const fs::path bin = app_data_dir / "bin";
  std::error_code error;
  fs::create_directories(bin, error);
  if (error) return fail("Failed to create app-data bin directory: " + io_error_text(error));
  const fs::path target = bin / std::string(kStatuslineHelperName);

  std::optional<fs::path> source;
  // A bare name such as "korvane" has no parent path, and joining to an empty one would search the
  // current folder.
  if (executable && executable->has_parent_path()) {
    const fs::path beside = executable->parent_path() / std::string(kStatuslineHelperName);
    if (is_file(beside)) source = beside;
  }
  if (!source) {
    if (is_file(target)) return target;
    return fail(std::string(kStatuslineHelperMissing));
  }
  auto copied = copy_then_rename(*source, target);
  if (copied) return target;
  // The copy error is dropped here, so success may mean an older helper.
  if (is_file(target)) return target;
  return fail("Failed to install statusline helper: " + copied.error());
}

Result<fs::path> install_statusline_helper(app_services::InstalledPaths& installed) {
  auto data = platform::app_data_dir();
  if (!data) return fail(std::string("Failed to resolve app data directory: no home folder"));
  const auto executable = guard_executable(installed);
  // A failed lookup is passed on as no executable, which still lets an earlier copy serve.
  return install_statusline_helper_into(*data, executable ? std::optional<fs::path>(*executable) : std::nullopt);
}

}  // namespace korvane::agent_settings
