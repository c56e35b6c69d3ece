// Saving and putting back the checkout's own files around a pull's merge.
#include "git/sync/kept_own_files.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/config/project_scaffold.h"
#include "git/sync/log_targets.h"
#include "git/sync/shared_conflicts.h"

namespace korvane::sync {

namespace fs = std::filesystem;

// Holds copies of the checkout's own files in memory while a merge runs. before_merge asks git
// which own paths the incoming commit tracks and records each one's bytes, privacy and absence
// from the working tree, so it must run before the merge touches that tree; restore later replays
// the records against the same root. A failed listing yields an empty object, which makes restore
// do nothing.
KeptOwnFiles KeptOwnFiles::before_merge(const SyncGit& git, std::string_view incoming) {
  KeptOwnFiles kept;
  std::vector<std::string> listed = {"ls-tree", "-r", "--name-only", "--end-of-options", std::string(incoming), "--"};
  const std::vector<std::string> own = config::checkout_own_paths();
  listed.insert(listed.end(), own.begin(), own.end());
  const SyncGitRun tracked = git.local(std::move(listed));
  if (!tracked.ok) return kept;
  for (std::string_view line : split_lines(tracked.out)) {
    line = trim_white_space(line);
    if (line.empty() || !is_checkout_own_path(line)) continue;
    Saved saved{.path = std::string(line)};
    const fs::path file = git.root() / saved.path;
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link is neither regular nor
    // missing and is skipped below.
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::regular) {
      auto bytes = read_file_bytes(file, {.max_bytes = file_limits::log});
      if (!bytes) continue;  // what cannot be read cannot be put back: git's own rules apply
      saved.content = std::move(*bytes);
      // Private means no group or other bits at all: 0600 counts, 0640 does not.
      saved.private_mode = (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    } else if (status.type() != fs::file_type::not_found) {
      continue;
    }
    // A missing file is recorded without content, which differs from an empty file, whose content
    // is an empty string.
    kept.files_.push_back(std::move(saved));
  }
  return kept;
}

bool KeptOwnFiles::restore(const SyncGit& git) const {
  if (files_.empty()) return false;
  for (const Saved& saved : files_) {
    const fs::path file = git.root() / saved.path;
    std::error_code error;
    if (!saved.content) {
      // Only a regular file is removed here; a link or folder now at that path stays.
      if (fs::symlink_status(file, error).type() == fs::file_type::regular) fs::remove(file, error);
      continue;
    }
    fs::create_directories(file.parent_path(), error);
    const auto written =
        write_file_atomic(file, *saved.content, saved.private_mode ? kPrivateFileMode : kPublicFileMode);
    if (!written) {
      logging::log_warn(kOrchestratorTarget, "failed to put back a checkout's own file after a pull",
                        {{"path", saved.path}, {"error", written.error()}});
    }
  }
  logging::log_info(kOrchestratorTarget, "kept this checkout's own files over the copies a pull brought",
                    {{"files", files_.size()}});
  (void)stop_tracking_checkout_own_files(git);
  // True means there were records to replay; a failed write is only logged and does not stop the
  // remaining files.
  return true;
}

}  // namespace korvane::sync
