// Finding agent files by the run mark in their names.
#include "startup/leftover_agent_files.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "agents/mcp_config/agent_mcp_config.h"
#include "platform/run_marks.h"
#include "agents/pty/system_prompt_file.h"

namespace korvane::startup {
namespace {

namespace fs = std::filesystem;

struct NameForm {
  std::string_view prefix;
  std::string_view suffix;
};
constexpr NameForm kAgentFileForms[] = {{"mcp-", ".json"}, {"korvane-sysprompt-", ".txt"}};

// The run mark in an agent file's name ("<prefix><pid>-<start>-<image>-<random><suffix>").
std::optional<std::string> run_mark_of(std::string_view name) {
  for (const auto& form : kAgentFileForms) {
    if (name.size() <= form.prefix.size() + form.suffix.size() || !name.starts_with(form.prefix) ||
        !name.ends_with(form.suffix))
      continue;
    auto rest = name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
    std::size_t end = 0;
    for (int part = 0; part < 3 && end != std::string_view::npos; ++part) end = rest.find('-', end == 0 ? 0 : end + 1);
    if (end == std::string_view::npos) continue;
    auto mark = rest.substr(0, end);
    if (platform::parse_run_mark(mark)) return std::string(mark);
  }
  return std::nullopt;
}

std::size_t remove_where(const std::vector<fs::path>& folders, const std::function<bool(const std::string&)>& gone) {
  std::size_t removed = 0;
  for (const auto& folder : folders) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      auto mark = run_mark_of(it->path().filename().string());
      std::error_code kind_error;
      if (!mark || !it->is_regular_file(kind_error) || it->is_symlink(kind_error) || !gone(*mark)) continue;
      std::error_code remove_error;
      if (fs::remove(it->path(), remove_error)) ++removed;
    }
  }
  return removed;
}

}  // namespace

std::vector<fs::path> agent_file_folders() {
  std::vector<fs::path> folders;
  if (auto config = agent_mcp_config::agent_config_dir()) folders.push_back(*config);
  folders.push_back(pty::system_prompt_folder());
  return folders;
}

std::size_t remove_agent_files_of_ended_runs(const std::vector<fs::path>& folders) {
  return remove_where(folders, [](const std::string& mark) {
    auto run = platform::parse_run_mark(mark);
    return run && !platform::run_is_live(*run);
  });
}

std::size_t remove_agent_files_of_run(const std::vector<fs::path>& folders, std::string_view mark) {
  return remove_where(folders, [mark](const std::string& found) { return found == mark; });
}

}  // namespace korvane::startup
