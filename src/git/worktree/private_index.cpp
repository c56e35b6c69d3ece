// PrivateIndex: unique names, removal, and the sweep of stale files.
#include "git/worktree/private_index.h"

#include <chrono>
#include <system_error>

#include "base/random_bytes.h"
#include "base/utf8.h"
#include "git/worktree/repo_queries.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

constexpr auto kStaleAge = std::chrono::hours(1);

// Files of this purpose (and the fixed name of earlier versions, and git's
// .lock beside either) that no live run can still be using.
void sweep_stale(const fs::path& git_dir, std::string_view purpose) {
  const std::string prefix = "korvane-" + std::string(purpose);
  const auto now = fs::file_time_type::clock::now();
  std::error_code error;
  for (fs::directory_iterator it(git_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !(name.ends_with(".index") || name.ends_with(".index.lock"))) {
      continue;
    }
    std::error_code ignored;
    const auto written = fs::last_write_time(it->path(), ignored);
    if (!ignored && now - written > kStaleAge) fs::remove(it->path(), ignored);
  }
}

}  // namespace

Result<PrivateIndex> PrivateIndex::create(const fs::path& folder, std::string_view purpose) {
  const fs::path git_dir = KORVANE_TRY(resolve_git_dir(folder));
  sweep_stale(git_dir, purpose);
  const std::string name = "korvane-" + std::string(purpose) + "-" + random_hex(8) + ".index";
  PrivateIndex index(git_dir / name);
  index.remove();
  return index;
}

PrivateIndex::PrivateIndex(PrivateIndex&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PrivateIndex::~PrivateIndex() {
  if (!path_.empty()) remove();
}

std::pair<std::string, std::string> PrivateIndex::env() const {
  return {"GIT_INDEX_FILE", sanitize_utf8(path_.string())};
}

void PrivateIndex::remove() const {
  std::error_code ignored;
  fs::remove(path_, ignored);
  fs::path lock = path_;
  lock += ".lock";
  fs::remove(lock, ignored);
}

}  // namespace korvane::worktree
