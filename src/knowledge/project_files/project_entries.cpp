// The entry filter shared by the explorer and the search walk, and the
// explorer's listing of one folder.
#include "knowledge/project_files/project_entries.h"

#include <algorithm>
#include <system_error>

#include "base/io_error.h"
#include "base/utf8.h"
#include "knowledge/project_files/lowered_text.h"
#include "knowledge/project_files/project_path.h"

namespace korvane::project_files {
namespace {

namespace fs = std::filesystem;

// The entry as the browser sees it; none when it is not shown.
std::optional<bool> shown_as_directory(const fs::directory_entry& entry) {
  std::error_code error;
  // symlink_status looks at the link itself; following it here would make a linked folder look
  // like a real one.
  const fs::file_status own = entry.symlink_status(error);
  if (error) return std::nullopt;
  if (!fs::is_symlink(own)) return fs::is_directory(own);
  const fs::file_status target = fs::status(entry.path(), error);
  // Hiding links to folders keeps the search walk from leaving the project or going round in
  // circles through them.
  if (error || !fs::exists(target) || fs::is_directory(target)) return std::nullopt;
  return false;
}

}  // namespace

bool is_ignored_path(const fs::path& path, const fs::path& root,
                     const std::optional<gitignore::GitignoreMatcher>& matcher, bool is_dir) {
  const fs::path relative = path.lexically_relative(root);
  // Only the first component counts: "<root>/.git/config" is caught here, while a ".git" deeper
  // down is dropped by name in shown_entries. The comparison is purely textual, so path and root
  // must be written in the same form.
  if (!relative.empty() && *relative.begin() == ".git") return true;
  return matcher && matcher->is_ignored(path, is_dir);
}

Result<std::vector<ShownEntry>> shown_entries(const fs::path& root, const fs::path& folder,
                                              const std::vector<std::string>& components,
                                              const std::optional<gitignore::GitignoreMatcher>& matcher) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return fail(io_error_text(error));
  std::vector<ShownEntry> shown;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // A failure partway ends the listing and keeps the entries gathered so far.
    if (error) break;
    const std::string raw_name = it->path().filename().string();
    if (raw_name == ".git" || raw_name == ".DS_Store") continue;
    const auto is_dir = shown_as_directory(*it);
    // An empty is_dir means the entry is hidden; a plain file holds false and goes on to the
    // ignore check.
    if (!is_dir || is_ignored_path(it->path(), root, matcher, *is_dir)) continue;
    std::vector<std::string> entry_components = components;
    entry_components.push_back(raw_name);
    shown.push_back({{sanitize_utf8(raw_name), *is_dir, project_path_text(entry_components)}, raw_name});
  }
  return shown;
}

Result<std::vector<DirectoryEntry>> list_project_directory(const fs::path& root, std::string_view path) {
  using Kind = ProjectTarget::Kind;
  const ProjectTarget target = KORVANE_TRY(find_project_target(root, path));
  if (target.kind == Kind::missing || target.kind == Kind::dangling_link)
    return fail("Directory not found: " + std::string(path));
  // Files and links to folders both end here.
  if (target.kind != Kind::directory) return fail("Not a directory: " + std::string(path));

  std::error_code error;
  // The error is not examined because find_project_target has just resolved the same root and
  // reports missing when it cannot.
  const fs::path real_root = fs::canonical(root, error);
  const auto matcher = gitignore::load_gitignore_matcher(real_root);
  auto shown = shown_entries(real_root, target.path, path_components(path), matcher);
  if (!shown) return fail("Permission denied: " + std::string(path) + ": " + shown.error());

  // Holding the lowered name beside the entry means it is computed once and not again in each
  // comparison.
  struct Keyed {
    std::string key;
    DirectoryEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(shown->size());
  // Braced initialisers run left to right, so the key is built before the entry, name included, is
  // moved away.
  for (auto& item : *shown) keyed.push_back({lower_case(item.entry.name), std::move(item.entry)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // A folder "zeta" therefore precedes a file "alpha". Names that differ only in case, like
    // "README" and "readme", have equal keys and keep their listing order.
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;
  });
  std::vector<DirectoryEntry> entries;
  entries.reserve(keyed.size());
  for (auto& item : keyed) entries.push_back(std::move(item.entry));
  return entries;
}

}  // namespace korvane::project_files
