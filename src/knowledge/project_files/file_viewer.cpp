// Sizes are checked before anything is read, so an oversized file costs one
// metadata query; content that grows past the limit while read is refused too.
#include "knowledge/project_files/file_viewer.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "knowledge/project_files/project_path.h"
#include "git/worktree/git_runner.h"

namespace korvane::project_files {
namespace {

namespace fs = std::filesystem;

// Fetches a file's text for display, either from disk or from a git commit. Both readers end in
// displayable, so the same size limit and text check apply whichever source was used. The disk
// reader first has find_project_target settle where the path leads, and failures come back as
// messages in the Result.
constexpr std::string_view kTooLarge = "File too large to display (exceeds 1 MB limit)";
constexpr std::string_view kBinary = "Binary file — cannot display";
// git reads local objects only; the bound keeps a wedged child from holding the viewer.
constexpr std::chrono::seconds kGitShowLimit{30};

Result<std::string> displayable(std::string content) {
  // Content of exactly kViewerLimit bytes still passes. For a commit this is the only size check
  // in this file.
  if (content.size() > kViewerLimit) return fail(std::string(kTooLarge));
  if (looks_binary(content) || !is_valid_utf8(content)) return fail(std::string(kBinary));
  return content;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

Result<std::string> read_project_file(const fs::path& root, std::string_view path) {
  using Kind = ProjectTarget::Kind;
  const ProjectTarget target = KORVANE_TRY(find_project_target(root, path));
  if (target.kind == Kind::missing || target.kind == Kind::dangling_link)
    return fail("File not found: " + std::string(path));
  // A link to a folder is reported like a real folder, since neither has text to show.
  if (target.kind == Kind::directory || target.kind == Kind::folder_link)
    return fail("Path is a directory: " + std::string(path));
  std::error_code error;
  // For a linked file target.path is already the resolved target, so the size and the bytes read
  // below belong to the same file.
  const auto size = fs::file_size(target.path, error);
  if (error) return fail("Cannot read file metadata: " + io_error_text(error));
  if (size > kViewerLimit) return fail(std::string(kTooLarge));
  auto content = read_file_bytes(target.path, {.max_bytes = kViewerLimit});
  if (!content) return fail("Failed to read file: " + content.error());
  return displayable(std::move(*content));
}

Result<void> check_commit_hash(std::string_view commit) {
  // The whole string must be digits, so branch names such as "HEAD" and anything starting with "-"
  // are refused.
  const bool hash =
      commit.size() >= 7 && commit.size() <= 64 && std::all_of(commit.begin(), commit.end(), is_hex_digit);
  if (hash) return {};
  return fail("'" + std::string(commit) +
              "' is not a commit hash, so the file cannot be read at it. Open the finding's run to see which commit "
              "it recorded.");
}

Result<std::string> read_file_at_commit(const fs::path& root, std::string_view path, std::string_view commit) {
  // The commit is taken as given here; check_commit_hash is a separate call.
  const std::string object = std::string(commit) + ":" + std::string(path);
  auto out = worktree::run_git_call({.folder = root,
                                     .args = {"show", "--end-of-options", object},
                                     .time_limit = kGitShowLimit,
                                     .limits = worktree::GitTimeLimits{}});
  if (!out) return fail("Failed to run git show: " + out.error());
  // Git ran but did not succeed. An unknown commit and a path absent from that commit give the
  // same message.
  if (!out->ok())
    return fail("File not found at commit " + std::string(commit.substr(0, 7)) + ": " + std::string(path));
  return displayable(out->out_bytes());
}

}  // namespace korvane::project_files
