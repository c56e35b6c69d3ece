// The recent-projects file operations. A change reads and rewrites the list
// under the file's keyed lock, so two at the same moment (threads or korvane
// processes) keep each other's entry; a reader never sees half a file.
#include "store/recent_projects/recent_projects.h"
#include "base/read_text_file.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "platform/dirs.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::recent_projects {
namespace {

namespace fs = std::filesystem;

// Keeps the list as one JSON file that is read afresh for each operation. Add and remove share one
// path: take the lock, load the list, change it in memory, write it whole and return what was
// written. The loader and the writer take no lock themselves, so code that changes the list must
// hold it around both.
constexpr std::string_view kFileName = "recent-projects.json";

// stat follows links, so a link to a folder counts as one. The copy into a string supplies the
// ending null that a view lacks.
bool is_existing_directory(std::string_view path) {
  struct stat status {};
  return !path.empty() && ::stat(std::string(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The keyed lock of the file, held by every change from its read to its write.
Result<state::KeyedFileLock> lock_recent_projects() {
  return state::lock_guarded_path(KORVANE_TRY(recent_projects_path()));
}

}  // namespace

Result<fs::path> recent_projects_path() {
  auto folder = platform::app_data_dir();
  if (!folder) return fail("Failed to resolve app data directory: HOME is not set");
  std::error_code error;
  // An error from this test is not examined; create_directories sets `error` again, and that
  // result decides.
  if (!fs::is_directory(*folder, error)) {
    fs::create_directories(*folder, error);
    if (error) return fail("Failed to create app data directory: " + io_error_text(error));
  }
  return *folder / kFileName;
}

std::vector<RecentProject> get_recent_projects() {
  auto path = recent_projects_path();
  if (!path) return {};
  auto text = read_text_file(*path, {.links = FileLinks::followed});
  if (!text) return {};
  auto file = parse_recent_projects_file(*text);
  if (!file) return {};
  return std::move(file->projects);
}

Result<void> write_recent_projects(const std::vector<RecentProject>& projects) {
  const fs::path path = KORVANE_TRY(recent_projects_path());
  const std::string text = serialize_recent_projects_file({projects});
  // A torn file would read as an empty list and lose every entry.
  if (auto written = try_write_file_atomic(path, text); !written) {
    return fail("Failed to write recent projects file: " + io_error_text(written.error().error_number));
  }
  return {};
}

// Keeps the last component that is neither empty nor ".": "/a/b/./" gives "b". A ".." is kept as a
// component, so "/a/.." ends on it and the whole text is returned, as it is for a last component
// that is not UTF-8.
std::string display_name(std::string_view path) {
  std::string_view last;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty() && component != ".") last = component;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::string(path);
  return std::string(last);
}

Result<std::vector<RecentProject>> add_recent_project(std::string_view path) {
  if (!is_existing_directory(path)) return fail("Directory does not exist: " + std::string(path));
  // `held` lives until the return, so no other change can come between the read and the write
  // below.
  auto held = KORVANE_TRY(lock_recent_projects());
  RecentProject entry{std::string(path), display_name(path), now_iso8601()};
  std::vector<RecentProject> projects{std::move(entry)};
  for (auto& project : get_recent_projects()) {
    // The new entry already counts towards the cap: with ten other projects stored, nine are kept
    // and the last one falls off.
    if (project.path != path && projects.size() < kMaxRecentProjects) projects.push_back(std::move(project));
  }
  KORVANE_TRY(write_recent_projects(projects));
  return projects;
}

Result<std::vector<RecentProject>> remove_recent_project(std::string_view path) {
  auto held = KORVANE_TRY(lock_recent_projects());
  std::vector<RecentProject> projects = get_recent_projects();
  std::erase_if(projects, [&](const RecentProject& project) { return project.path == path; });
  KORVANE_TRY(write_recent_projects(projects));
  return projects;
}

Result<void> clear_recent_projects() {
  // The old list is not needed, but the lock is: an add that had already read it could otherwise
  // write it back after the clearing.
  auto held = KORVANE_TRY(lock_recent_projects());
  return write_recent_projects({});
}

std::vector<OpenRecentEntry> open_recent_entries(const std::vector<RecentProject>& projects) {
  using Kind = OpenRecentEntry::Kind;
  if (projects.empty()) return {{Kind::item, "no-recent", "No Recent Projects", false}};
  std::vector<OpenRecentEntry> entries;
  for (const auto& project : projects) {
    // The id carries the path because names can repeat: "/a/app" and "/b/app" both show "app".
    entries.push_back({Kind::item, std::string(kRecentItemPrefix) + project.path, project.name, true});
  }
  entries.push_back({Kind::separator, "", "", true});
  entries.push_back({Kind::item, "clear-recent", "Clear Recent", true});
  return entries;
}

}  // namespace korvane::recent_projects
