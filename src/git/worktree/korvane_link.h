// The link from a task worktree's .korvane to the main checkout's project
// folder: made, kept, stripped while git rewrites the worktree, and put back.
// On this platform the link is a directory symbolic link with an absolute
// target; any symbolic link found at a worktree's .korvane is treated the same.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace korvane::worktree {

// Makes `link` a link to `target` (made absolute). A link already there is kept
// only when it points at exactly that; any other link, a folder or a file there
// is removed first (a link as a link, never what it points at). Errors: "Failed to remove
// worktree .korvane/: {e}", "Failed to remove worktree .korvane entry: {e}",
// "Failed to create .korvane junction: {e}".
Result<void> link_korvane_dir(const std::filesystem::path& link, const std::filesystem::path& target);

// Puts the link back: clears whatever stands at `link` (never following a
// link) and links it to `target`. Failures are ignored.
void restore_korvane_link(const std::filesystem::path& link, const std::filesystem::path& target);

// A stripped .korvane link that is put back when this goes out of scope.
class StrippedLink {
 public:
  StrippedLink(std::filesystem::path link_path, std::optional<std::filesystem::path> target)
      : link_path_(std::move(link_path)), target_(std::move(target)) {}
  ~StrippedLink();
  StrippedLink(StrippedLink&& other) noexcept;
  StrippedLink& operator=(StrippedLink&&) = delete;
  StrippedLink(const StrippedLink&) = delete;
  StrippedLink& operator=(const StrippedLink&) = delete;

  const std::filesystem::path& link_path() const { return link_path_; }
  // Where the stripped link pointed; none when nothing was stripped.
  const std::optional<std::filesystem::path>& target() const { return target_; }

 private:
  std::filesystem::path link_path_;
  std::optional<std::filesystem::path> target_;
};

// Takes the link at <worktree>/.korvane away and leaves an empty folder in its
// place, so git can neither write through it nor refuse to rewrite it. Nothing
// there, or a plain folder: nothing is stripped. Errors: "Failed to read
// .korvane symlink: {e}", "Failed to remove .korvane symlink: {e}" (the link is
// then untouched).
Result<StrippedLink> strip_korvane_link(const std::filesystem::path& worktree);

// Removes a link at <folder>/.korvane as a link (its target untouched). False
// only when a link is there and could not be removed.
bool remove_korvane_junction(const std::filesystem::path& folder);

// "{root}/.korvane is a symbolic link, not a folder: …" when the checkout's
// .korvane is a link: whatever korvane wrote there would land where it points.
Result<void> refuse_linked_project_folder(const std::filesystem::path& repo_root);

// The folder that holds the project files seen from `folder` (a main checkout
// or a task worktree), never reached through a link a collaborator committed:
// <folder>/.korvane when it is not a link (present or not); for a linked
// worktree whose .korvane is the link link_korvane_dir made, the main
// checkout's .korvane folder it points at. A link in a main checkout (or in a
// folder git does not know as a worktree) is refused with
// refuse_linked_project_folder's text, as is a worktree link to a main checkout
// whose own .korvane is a link; a worktree link that points anywhere else with
// "{folder}/.korvane links to {target}, not to the main checkout's
// {root}/.korvane: korvane writes the project's files only there."
Result<std::filesystem::path> project_folder_of(const std::filesystem::path& folder);

// What <worktree>/.korvane is: "junction" (a link with an absolute target to a
// folder, the form link_korvane_dir makes), "symlink" (any other link),
// "own_copy" (a plain folder), "absent" (nothing there) or "unknown" (a file,
// or the entry could not be inspected). Also known as `probe_worktree_korvane_shape`.
std::string_view worktree_korvane_shape(const std::filesystem::path& worktree);

}  // namespace korvane::worktree
