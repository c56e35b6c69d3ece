// The worktree's .korvane link over symbolic links; every removal here goes
// through remove_tree_no_follow so the main checkout's folder is never reached.
#include "git/worktree/korvane_link.h"

#include <system_error>

#include "base/io_error.h"
#include "platform/tree_ops.h"
#include "git/worktree/repo_queries.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Makes, checks, strips and restores the symbolic link at a worktree's .korvane. What stands there
// is first examined with symlink_status, which describes the link and not its target.
// strip_korvane_link swaps the link for an empty folder and returns a StrippedLink, whose
// destructor puts the link back through restore_korvane_link. project_folder_of picks the real
// folder to write to, finding the main checkout through the repository's git directories.
// absolute_target folds dot segments by text alone and falls back to the path as given.
fs::path absolute_target(const fs::path& target) {
  std::error_code error;
  fs::path full = fs::absolute(target, error);
  if (error) return target;
  return full.lexically_normal();
}

// Compares the stored target as a path, without resolving it: a relative link counts as different
// from an absolute `wanted` even when both lead to the same folder, so link_korvane_dir replaces
// it.
bool points_at(const fs::path& link, const fs::path& wanted) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return !error && target == wanted;
}

bool is_link(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

// Resolves links and dot segments so that two spellings of one folder compare equal. A path that
// cannot be resolved, such as one that does not exist, is compared as written.
fs::path canonical_or_self(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

// The main checkout of the repository `folder` is a linked worktree of; none
// for a main checkout, a folder outside git, or a git directory that is not
// the .git folder of a checkout.
std::optional<fs::path> main_checkout_of_worktree(const fs::path& folder) {
  auto git_dir = resolve_git_dir(folder);
  auto common_dir = resolve_git_common_dir(folder);
  if (!git_dir || !common_dir) return std::nullopt;
  const fs::path common = canonical_or_self(*common_dir);
  // In a main checkout both lookups give the same directory. In a linked worktree they give, say,
  // /repo/.git/worktrees/t1 and /repo/.git, and the parent of the second, /repo, is the answer. A
  // bare /srv/repo.git fails the name test.
  if (canonical_or_self(*git_dir) == common || common.filename() != ".git") return std::nullopt;
  return common.parent_path();
}

}  // namespace

Result<void> refuse_linked_project_folder(const fs::path& repo_root) {
  if (!is_link(repo_root / ".korvane")) return {};
  return fail((repo_root / ".korvane").string() +
              " is a symbolic link, not a folder: korvane writes the project's tasks only into a .korvane folder "
              "of the repository itself. Replace the link with the folder.");
}

Result<fs::path> project_folder_of(const fs::path& folder) {
  const fs::path own = folder / ".korvane";
  if (!is_link(own)) return own;
  const std::optional<fs::path> main_root = main_checkout_of_worktree(folder);
  if (!main_root) {
    KORVANE_TRY(refuse_linked_project_folder(folder));
    return own;  // the link went away meanwhile
  }
  // Must come before the comparison below: resolving would follow a link in the main checkout too,
  // and both sides could then agree on a folder outside the repository.
  KORVANE_TRY(refuse_linked_project_folder(*main_root));
  const fs::path main_folder = *main_root / ".korvane";
  // Gives back the main checkout's own path, not `own`, so that later writes do not pass through
  // the worktree's link.
  if (canonical_or_self(own) == canonical_or_self(main_folder)) return main_folder;
  std::error_code error;
  const fs::path target = fs::read_symlink(own, error);
  return fail(own.string() + " links to " + (error ? std::string("an unreadable target") : target.string()) +
              ", not to the main checkout's " + main_folder.string() +
              ": korvane writes the project's files only there.");
}

Result<void> link_korvane_dir(const fs::path& link, const fs::path& target) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  const fs::path wanted = absolute_target(target);
  if (!error && fs::exists(status)) {
    // Only our own link stays: one that git checked out from a commit points wherever its author chose.
    if (fs::is_symlink(status) && points_at(link, wanted)) return {};
    // The status describes the entry itself, so this holds for a real folder only. A link to a
    // folder takes the other branch, where fs::remove unlinks it and leaves its target alone.
    if (fs::is_directory(status)) {
      if (auto removed = platform::remove_tree_no_follow(link); !removed) {
        return fail("Failed to remove worktree .korvane/: " + removed.error());
      }
    } else if (!fs::remove(link, error) || error) {
      return fail("Failed to remove worktree .korvane entry: " + io_error_text(error));
    }
  }
  fs::create_directory_symlink(wanted, link, error);
  if (error) return fail("Failed to create .korvane junction: " + io_error_text(error));
  return {};
}

// Clearing comes first because strip_korvane_link left a folder at `link`, and a link cannot be
// created over an existing entry. Whatever was put into that folder meanwhile goes with it.
void restore_korvane_link(const fs::path& link, const fs::path& target) {
  (void)platform::remove_tree_no_follow(link);
  std::error_code ignored;
  fs::create_directory_symlink(absolute_target(target), link, ignored);
}

StrippedLink::~StrippedLink() {
  if (target_) restore_korvane_link(link_path_, *target_);
}

StrippedLink::StrippedLink(StrippedLink&& other) noexcept
    : link_path_(std::move(other.link_path_)), target_(std::move(other.target_)) {
  // A moved-from optional still holds a value, so without the reset the destructor of `other`
  // would run a restore as well, with a moved-from target.
  other.target_.reset();
}

Result<StrippedLink> strip_korvane_link(const fs::path& worktree) {
  const fs::path link = worktree / ".korvane";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (error || !fs::is_symlink(status)) return StrippedLink(link, std::nullopt);
  // Read before the removal, since the target is lost with the link.
  const fs::path target = fs::read_symlink(link, error);
  if (error) return fail("Failed to read .korvane symlink: " + io_error_text(error));
  if (!fs::remove(link, error) || error) {
    return fail("Failed to remove .korvane symlink: " + io_error_text(error));
  }
  // Holds the link's place: git then sees an empty folder, as with a stripped junction.
  fs::create_directory(link, error);
  // A relative target counts from the folder the link stood in, not from the process's current
  // directory: "../main/.korvane" in /w/t1 becomes /w/main/.korvane.
  return StrippedLink(link, target.is_absolute() ? target : (worktree / target).lexically_normal());
}

bool remove_korvane_junction(const fs::path& folder) {
  const fs::path link = folder / ".korvane";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (error || !fs::is_symlink(status)) return true;
  return fs::remove(link, error) && !error;
}

std::string_view worktree_korvane_shape(const fs::path& worktree) {
  const fs::path link = worktree / ".korvane";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  // A missing entry can show up as an error code or as a not_found status, so both are read as
  // "absent".
  if (error) return error == std::errc::no_such_file_or_directory ? "absent" : "unknown";
  if (status.type() == fs::file_type::not_found) return "absent";
  if (fs::is_symlink(status)) {
    const fs::path target = fs::read_symlink(link, error);
    // is_directory follows the link here, so an absolute link whose target is gone is reported as
    // "symlink", as a relative one is.
    if (!error && target.is_absolute() && fs::is_directory(link, error) && !error) return "junction";
    return "symlink";
  }
  if (fs::is_directory(status)) return "own_copy";
  return "unknown";
}

}  // namespace korvane::worktree
