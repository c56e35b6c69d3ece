// Private index files: trees and commits are built in an index of their own
// under the git directory, so no checkout's index or files are touched.
//
// Each run gets a file of its own, "<git dir>/korvane-<purpose>-<random>.index",
// so two runs of one purpose (two task completions at once, two instances of the
// program) never share one. The file goes when the PrivateIndex goes, and files of
// the purpose left by a run that died (older than an hour) are swept at creation.
//
//   PrivateIndex index = KORVANE_TRY(PrivateIndex::create(worktree, "sync-merge"));
//   run_git_call({.folder = worktree, .args = {"read-tree", tree}, .env = {index.env()}, .limits = limits});
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace korvane::worktree {

// The purposes in use.
inline constexpr std::string_view kSyncMergeIndex = "sync-merge";        // tree_with_korvane_of
inline constexpr std::string_view kFoldMetadataIndex = "fold-metadata";  // the metadata fold
inline constexpr std::string_view kSyncLockIndex = "sync-lock";          // lock-file resolution
inline constexpr std::string_view kPutBackIndex = "put-back";            // project files a pull request took

class PrivateIndex {
 public:
  // The git directory of `folder` (its error returned as run_git gives it) and
  // a fresh file name in it; the file itself is created by git.
  static Result<PrivateIndex> create(const std::filesystem::path& folder, std::string_view purpose);

  PrivateIndex(PrivateIndex&& other) noexcept;
  PrivateIndex& operator=(PrivateIndex&&) = delete;
  PrivateIndex(const PrivateIndex&) = delete;
  ~PrivateIndex();

  const std::filesystem::path& path() const { return path_; }
  // GIT_INDEX_FILE=<path>, for exactly the git children that use this index.
  std::pair<std::string, std::string> env() const;
  // Deletes the file (after a failed step, after write-tree); it may be used again.
  void remove() const;

 private:
  explicit PrivateIndex(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace korvane::worktree
