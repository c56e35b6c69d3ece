// copy_worktree_asset over std::filesystem, never descending through links.
#include "git/worktree/asset_copy.h"

#include <string>
#include <system_error>

#include "base/io_error.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

std::string text(const std::error_code& error) { return io_error_text(error); }

// A bare relative file name has an empty parent, for which create_directories would report an
// error. A parent that already exists is no error.
Result<void> create_parent(const fs::path& destination) {
  const fs::path parent = destination.parent_path();
  if (parent.empty()) return {};
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail("failed to create parent dir " + parent.string() + ": " + text(error));
  return {};
}

// copy_options::none makes an existing destination an error instead of replacing it. copy_file
// follows links, which the fallback for links in copy_worktree_asset relies on.
Result<void> copy_as_file(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  fs::copy_file(source, destination, fs::copy_options::none, error);
  if (error) {
    return fail("failed to copy " + source.string() + " to " + destination.string() + ": " + text(error));
  }
  return {};
}

// The target is taken as written, so a relative one stays relative to the link's new place. The
// status call only picks between a folder link and a file link, which some platforms tell apart;
// its error, as for a dangling link, leads to a file link and is then overwritten by
// create_symlink.
bool recreate_link(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  const fs::path target = fs::read_symlink(source, error);
  if (error) return false;
  const fs::file_status followed = fs::status(source, error);
  if (!error && fs::is_directory(followed)) {
    fs::create_directory_symlink(target, destination, error);
  } else {
    fs::create_symlink(target, destination, error);
  }
  return !error;
}

}  // namespace

Result<void> copy_worktree_asset(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  // symlink_status looks at the link itself; a following status would report a dangling link as
  // missing and send a folder link into the recursion below.
  const fs::file_status own = fs::symlink_status(source, error);
  if (error || !fs::exists(own)) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail("failed to stat " + source.string() + ": " + text(error));
  }

  if (fs::is_symlink(own)) {
    KORVANE_TRY(create_parent(destination));
    if (recreate_link(source, destination)) return {};
    return copy_as_file(source, destination);
  }

  if (fs::is_directory(own)) {
    fs::create_directories(destination, error);
    if (error) return fail("failed to create dir " + destination.string() + ": " + text(error));
    fs::directory_iterator it(source, error);
    if (error) return fail("failed to read dir " + source.string() + ": " + text(error));
    // A failed increment turns the iterator into the end iterator, so the loop can finish with the
    // error set. The check after the loop is what tells that from a complete listing.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      KORVANE_TRY(copy_worktree_asset(it->path(), destination / it->path().filename()));
    }
    if (error) return fail("failed to read entry in " + source.string() + ": " + text(error));
    return {};
  }

  KORVANE_TRY(create_parent(destination));
  return copy_as_file(source, destination);
}

}  // namespace korvane::worktree
