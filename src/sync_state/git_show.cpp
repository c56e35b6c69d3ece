// git show through the process runner: never a shell, standard error dropped.
#include "sync_state/git_show.h"

#include "base/utf8.h"
#include "platform/process.h"

namespace korvane::sync_state {

std::string git_show(const std::filesystem::path& folder, std::string_view revision_spec) {
  platform::ProcessCommand command{.program = "git"};
  // A revision that starts with "-" must never be read as an option.
  command.args = {"-C", folder.string(), "show", "--end-of-options", std::string(revision_spec)};
  auto result = platform::run_process(command);
  if (!result || !result->success()) return {};
  return sanitize_utf8(result->out);
}

}  // namespace korvane::sync_state
