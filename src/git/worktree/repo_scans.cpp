// The branch order, the bounded repository walk and the ignore test.
#include "git/worktree/repo_scans.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Ranks branch names, collects the names, extensions and files of a repository down to a bounded
// depth, and asks git whether a path is ignored. The walk calls itself per folder and gathers
// everything into one collector shared by all levels. It applies its own skip list and does not
// consult git's ignore rules. Position in this array is the rank, so reordering it changes which
// branch is preferred.
constexpr std::array<std::string_view, 7> kPreferredBranches = {"main", "master", "development", "develop",
                                                                "dev",  "trunk",  "release"};

constexpr std::array<std::string_view, 8> kSkippedFolders = {"node_modules", "target",   "vendor", "dist",
                                                             "build",        "coverage", "Pods",   "Carthage"};

// A walk started at depth 0 reads folders at depths 0 to 3 and enters none below that.
constexpr int kMaxDepth = 3;

// A name not in the list gets the array's size, 7, and so sorts after every listed one.
std::size_t preference_rank(std::string_view name) {
  return static_cast<std::size_t>(std::find(kPreferredBranches.begin(), kPreferredBranches.end(), name) -
                                  kPreferredBranches.begin());
}

bool descends_into(std::string_view name, int depth) {
  if (depth >= kMaxDepth || name.starts_with('.')) return false;
  return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) == kSkippedFolders.end();
}

}  // namespace

std::strong_ordering branch_preference_order(std::string_view a, std::string_view b) {
  const std::size_t rank_a = preference_rank(a);
  const std::size_t rank_b = preference_rank(b);
  if (rank_a != rank_b) return rank_a <=> rank_b;
  // Equal ranks within the list mean the same name; two unlisted names both have rank 7 and fall
  // through to the byte comparison.
  if (rank_a < kPreferredBranches.size()) return std::strong_ordering::equal;
  // Byte-wise: char_traits<char> compares as unsigned bytes.
  const int compared = a.compare(b);
  return compared < 0 ? std::strong_ordering::less
                      : (compared > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

void walk_dir_recursive(const fs::path& root, const fs::path& folder, int depth, RepoScanCollector& collector) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    const bool valid_name = is_valid_utf8(name);
    // Recorded before the type is known, so folders count too, even those the walk does not enter.
    if (valid_name) collector.names.insert(name);
    const std::string extension = path.extension().string();
    // The size test drops a bare "." from a name such as "a."; "x.tar.gz" gives "gz".
    if (extension.size() > 1 && is_valid_utf8(extension)) collector.extensions.insert(extension.substr(1));

    std::error_code status_error;
    // Does not follow symbolic links, so a link is neither entered nor listed as a file, and a
    // link cycle cannot trap the walk.
    const fs::file_status status = it->symlink_status(status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      if (descends_into(name, depth)) walk_dir_recursive(root, path, depth + 1, collector);
    } else if (fs::is_regular_file(status)) {
      const fs::path relative = path.lexically_relative(root);
      if (relative.empty() || *relative.begin() == "..") continue;
      const std::string relative_text = relative.generic_string();
      // A valid name can still sit below a folder whose name is not UTF-8, so the whole relative
      // path is checked as well.
      if (valid_name && is_valid_utf8(relative_text)) collector.files.emplace(relative_text, name);
    }
  }
}

bool path_is_git_ignored(const fs::path& repo_root, const fs::path& path, const GitTimeLimits& limits) {
  auto output =
      run_git_call({.folder = repo_root, .args = {"check-ignore", "-q", "--", path.string()}, .limits = limits});
  // Exit 0 means ignored; not ignored and every failure both read as false.
  return output && output->ok();
}

}  // namespace korvane::worktree
