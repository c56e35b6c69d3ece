// A repository's git configuration, listed by one git child and kept while every
// file behind the listing keeps its stamp, so that asking for the builder's name
// on each task creation costs a few stats instead of git children. A file changed
// too recently to trust its stamp (within the trust window of the read: file times
// advance in coarse ticks) is not kept, and neither is a listing whose answer
// hangs on something no stamp shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "git/identity/git_config_listing.h"
#include "git/worktree/git_time_limits.h"
#include "platform/file_stamp.h"

namespace korvane::state {
class AppState;
}

namespace korvane::identity {

class KeptGitConfigs {
 public:
  static constexpr std::int64_t kDefaultTrustWindowNs = 2'000'000'000;

  explicit KeptGitConfigs(std::int64_t trust_window_ns = kDefaultTrustWindowNs) : trust_window_ns_(trust_window_ns) {}

  // The entries git lists for `repository` (`git -C repository config --list`) in the
  // current environment; none when git cannot start or fails.
  std::shared_ptr<const std::vector<GitConfigEntry>> entries(const std::filesystem::path& repository,
                                                             const worktree::GitTimeLimits& limits);

  void clear();

 private:
  // A file as last seen: its own stamp and, for a symbolic link, where it leads and that file's stamp.
  struct WatchedFile {
    std::filesystem::path path;
    std::optional<platform::FileStamp> stamp;
    std::optional<std::filesystem::path> target;
    std::optional<platform::FileStamp> target_stamp;
    bool operator==(const WatchedFile&) const = default;
  };
  struct Kept {
    std::vector<WatchedFile> files;
    std::shared_ptr<const std::vector<GitConfigEntry>> entries;
  };

  static WatchedFile watch(const std::filesystem::path& path);
  bool settled(const WatchedFile& file, std::int64_t read_at_ns) const;

  const std::int64_t trust_window_ns_;
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
};

// The set the state keeps; two states never answer from each other's listings.
KeptGitConfigs& kept_git_configs(state::AppState& state);

}  // namespace korvane::identity
