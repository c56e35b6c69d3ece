// Finding agent files by the run mark in their names.
#include "startup/leftover_agent_files.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "agents/mcp_config/agent_mcp_config.h"
#include "agents/pty/system_prompt_file.h"
#include "agents/settings/agent_guard_settings.h"
#include "platform/containment/run_marks.h"

namespace korvane::startup {
namespace {

namespace fs = std::filesystem;

// Deletes agent files whose names carry a run mark that a predicate selects. The two public
// removers differ only in that predicate: one asks whether the run is over, the other compares
// with a given mark. Both go through remove_where, which picks the folders to visit, and
// remove_in, which tests and deletes the files in one folder and returns the count.
struct NameForm {
  std::string_view prefix;
  std::string_view suffix;
};
constexpr NameForm kAgentFileForms[] = {
    {"mcp-", ".json"}, {"korvane-sysprompt-", ".txt"}, {"settings-", ".json"}, {"settings-", ".tools-listed"}};

// The run mark in an agent file's name ("<prefix><run mark>-<random><suffix>").
std::optional<std::string> run_mark_of(std::string_view name) {
  for (const auto& form : kAgentFileForms) {
    // The middle part must not be empty; this test also keeps the subtraction below from wrapping.
    if (name.size() <= form.prefix.size() + form.suffix.size() || !name.starts_with(form.prefix) ||
        !name.ends_with(form.suffix))
      continue;
    auto rest = name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
    auto length = platform::run_mark_length(rest);
    // Something must follow the mark, so a name that ends right after it is not taken for an agent
    // file.
    if (length && *length < rest.size()) return std::string(rest.substr(0, *length));
  }
  return std::nullopt;
}

// A regular file of this user, not a link.
bool own_plain_file(const fs::path& file) {
  // lstat looks at the link itself, where stat would report the file it points to.
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// A folder that is missing or cannot be opened sets the error at once, so the loop is skipped and
// the count is 0.
std::size_t remove_in(const fs::path& folder, const std::function<bool(const std::string&)>& gone) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto mark = run_mark_of(it->path().filename().string());
    // The name is tested first, so foreign files cost no lstat and the predicate sees only marks
    // from this user's plain files.
    if (!mark || !own_plain_file(it->path()) || !gone(*mark)) continue;
    std::error_code remove_error;
    // remove answers false when the file is already gone, so a file another process deleted first
    // is not counted.
    if (fs::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

// Plain folders are cleaned directly and stay even when empty. Per-owner folders are cleaned one
// level down, and files lying directly in them are not touched.
std::size_t remove_where(const std::vector<AgentFileFolder>& folders,
                         const std::function<bool(const std::string&)>& gone) {
  std::size_t removed = 0;
  for (const auto& folder : folders) {
    if (!folder.per_owner) {
      removed += remove_in(folder.path, gone);
      continue;
    }
    std::error_code error;
    for (fs::directory_iterator it(folder.path, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind_error;
      // is_directory follows links, so without the is_symlink test the removal could reach a
      // folder outside this one.
      if (it->is_symlink(kind_error) || !it->is_directory(kind_error)) continue;
      removed += remove_in(it->path(), gone);
      // Only an emptied folder goes: a live session of the same owner keeps it.
      ::rmdir(it->path().c_str());
    }
  }
  return removed;
}

}  // namespace

// A folder that cannot be determined is left out of the list; only the guard settings' folder is
// marked as per-owner.
std::vector<AgentFileFolder> agent_file_folders() {
  std::vector<AgentFileFolder> folders;
  if (auto config = agent_mcp_config::agent_config_dir()) folders.emplace_back(*config);
  folders.emplace_back(pty::system_prompt_folder());
  if (auto settings = agent_settings::agent_settings_folder()) folders.emplace_back(*settings, true);
  return folders;
}

// A mark that does not parse selects nothing, so its file stays.
std::size_t remove_agent_files_of_ended_runs(const std::vector<AgentFileFolder>& folders) {
  return remove_where(folders, [](const std::string& mark) {
    auto run = platform::parse_run_mark(mark);
    // A name of an older version names no namespace: its run is judged by its pid here, as it was then.
    return run && (run->pid_namespace ? platform::run_is_over(*run) : !platform::run_is_live(*run));
  });
}

std::size_t remove_agent_files_of_run(const std::vector<AgentFileFolder>& folders, std::string_view mark) {
  // The whole mark must match. The captured view is used only during this call, so the caller's
  // text need not outlive it.
  return remove_where(folders, [mark](const std::string& found) { return found == mark; });
}

}  // namespace korvane::startup
