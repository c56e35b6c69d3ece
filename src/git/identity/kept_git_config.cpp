// Keeping repositories' git configuration listings while their files stay unchanged.
#include "git/identity/kept_git_config.h"

#include <unistd.h>

#include <string_view>

#include "git/worktree/git_runner.h"
#include "store/state/state.h"

extern char** environ;

namespace korvane::identity {
namespace {

namespace fs = std::filesystem;

// More repositories than a builder opens at once; past it the set starts again.
constexpr std::size_t kMaxKept = 32;

// The repository with every variable that moves git's configuration (the home and XDG
// folders and every GIT_ variable: GIT_CONFIG_*, GIT_DIR, ...), so that a listing is
// never served to an environment it was not read in.
std::string kept_key(const fs::path& repository) {
  std::string key = repository.string();
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (text.starts_with("GIT_") || text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=")) {
      key += '\0';
      key += text;
    }
  }
  return key;
}

}  // namespace

KeptGitConfigs::WatchedFile KeptGitConfigs::watch(const fs::path& path) {
  WatchedFile file{.path = path, .stamp = platform::file_stamp(path)};
  if (file.stamp && file.stamp->is_link) {
    std::error_code failed;
    auto target = fs::canonical(path, failed);
    if (!failed) {
      file.target_stamp = platform::file_stamp(target);
      file.target = std::move(target);
    }
  }
  return file;
}

bool KeptGitConfigs::settled(const WatchedFile& file, std::int64_t read_at_ns) const {
  const std::int64_t settled_before = read_at_ns - trust_window_ns_;
  const auto old_enough = [&](const std::optional<platform::FileStamp>& stamp) {
    return !stamp || (stamp->changed_ns < settled_before && stamp->modified_ns < settled_before);
  };
  return old_enough(file.stamp) && old_enough(file.target_stamp);
}

std::shared_ptr<const std::vector<GitConfigEntry>> KeptGitConfigs::entries(const fs::path& repository,
                                                                           const worktree::GitTimeLimits& limits) {
  const std::string key = kept_key(repository);
  std::optional<Kept> kept;
  {
    std::lock_guard held(mutex_);
    if (auto found = kept_.find(key); found != kept_.end()) kept = found->second;
  }
  // Stats outside the lock: eight creations at once must not queue behind each other's disk.
  if (kept) {
    bool unchanged = true;
    for (const auto& file : kept->files) {
      if (!(watch(file.path) == file)) {
        unchanged = false;
        break;
      }
    }
    if (unchanged) return kept->entries;
  }

  // The clock before git reads: a file changed after this instant has a later change time.
  const std::int64_t read_at_ns = platform::file_clock_now_ns();
  auto listed = worktree::run_git_call(
      {.folder = {},
       .args = {"-C", repository.string(), "config", "--list", "-z", "--show-scope", "--show-origin"},
       .limits = limits});
  if (!listed || !listed->ok()) return nullptr;
  auto parsed = parse_git_config_listing(listed->out_bytes());
  if (!parsed) return nullptr;
  auto entries = std::make_shared<const std::vector<GitConfigEntry>>(std::move(*parsed));

  auto behind = files_behind_git_config(*entries, repository, current_git_config_places());
  Kept fresh{.entries = entries};
  bool keep = behind.has_value();
  if (behind) {
    for (const auto& path : *behind) {
      fresh.files.push_back(watch(path));
      keep = keep && settled(fresh.files.back(), read_at_ns);
    }
  }
  std::lock_guard held(mutex_);
  if (!keep) {
    kept_.erase(key);
  } else {
    if (kept_.size() >= kMaxKept && !kept_.contains(key)) kept_.clear();
    kept_.insert_or_assign(key, std::move(fresh));
  }
  return entries;
}

void KeptGitConfigs::clear() {
  std::lock_guard held(mutex_);
  kept_.clear();
}

KeptGitConfigs& kept_git_configs(state::AppState& state) { return state.kept.get<KeptGitConfigs>(); }

}  // namespace korvane::identity
