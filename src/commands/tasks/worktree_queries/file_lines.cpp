// Expanding one file of a task worktree. The path comes from the front end but names a
// file an agent may have planted, so it is checked lexically and, for the working copy,
// resolved: a link that leads out of the worktree is refused.
#include "commands/tasks/worktree_queries/file_lines.h"

#include <sys/stat.h>

#include <system_error>

#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/task_worktree.h"
#include "knowledge/project_files/project_path.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

Result<std::string> working_copy(const fs::path& worktree, const fs::path& relative, std::string_view shown) {
  std::error_code error;
  const fs::path file = worktree / relative;
  if (!fs::is_regular_file(file, error)) return fail("File not found: " + std::string(shown));
  const fs::path real_worktree = fs::canonical(worktree, error);
  const fs::path real_file = error ? fs::path() : fs::canonical(file, error);
  if (error) return fail("File not found: " + std::string(shown));
  auto inside = real_file.lexically_relative(real_worktree);
  if (inside.empty() || *inside.begin() == "..") return fail("Invalid path: outside the worktree");
  struct stat info {};
  if (::stat(real_file.c_str(), &info) != 0) return fail("Cannot read file metadata: " + io_error_text(errno));
  if (static_cast<std::size_t>(info.st_size) > kExpandedFileLimit) {
    return fail("File too large to expand (exceeds 2 MB limit)");
  }
  // A file that grows while it is read is held to the same limit.
  auto read = read_regular_file(real_file, {.max_bytes = kExpandedFileLimit});
  if (!read && read.error().kind == FileReadFailure::Kind::too_large) {
    return fail("File too large to expand (exceeds 2 MB limit)");
  }
  if (!read) return fail("Failed to read file: " + read.error().cause);
  return std::move(*read);
}

Result<std::string> committed_copy(const fs::path& worktree, const std::string& relative, std::string_view shown,
                                   const worktree::GitTimeLimits& limits) {
  auto out = worktree::run_git_call({.folder = worktree, .args = {"show", "HEAD:" + relative}, .limits = limits});
  if (!out) return fail("git show failed: " + out.error());
  if (!out->ok()) return fail("File not found at HEAD: " + std::string(shown));
  if (out->out_bytes().size() > kExpandedFileLimit) return fail("File too large to expand (exceeds 2 MB limit)");
  return out->out_bytes();
}

}  // namespace

std::vector<std::string> split_file_lines(std::string_view content) {
  std::vector<std::string> lines;
  if (content.empty()) return lines;
  if (content.ends_with('\n')) content.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = content.find('\n', start);
    lines.emplace_back(content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

Result<FileLines> read_task_file_lines(const fs::path& root, std::string_view task_id, const records::StateJson& state,
                                       std::string_view path, bool include_working_tree,
                                       const worktree::GitTimeLimits& limits) {
  if (path.empty()) return fail("Path must not be empty");
  if (path.find("..") != std::string_view::npos) return fail("Invalid path: directory traversal not allowed");
  const fs::path given(path);
  if (given.has_root_path()) return fail("Invalid path: absolute paths not allowed");
  // A drive letter or a leading backslash names no file of the worktree: refused as the
  // project's file browser refuses it.
  KORVANE_TRY(project_files::check_path_rule(path, true));
  // "./.korvane/x" and "a/../.korvane" must meet the same test as ".korvane/x".
  const std::string relative = given.lexically_normal().generic_string();
  if (relative == ".korvane" || relative == ".korvane/" || relative.starts_with(".korvane/")) {
    return fail("Path not available for expansion");
  }
  if (!state.worktree_path) return fail("Task has no worktree");
  const fs::path worktree = KORVANE_TRY(worktree::checked_task_worktree(root, task_id, limits));
  std::error_code error;
  if (!fs::is_directory(worktree, error)) return fail("Worktree path not found");

  auto content =
      include_working_tree ? working_copy(worktree, relative, path) : committed_copy(worktree, relative, path, limits);
  if (!content) return fail(content.error());
  if (looks_binary(*content) || !is_valid_utf8(*content)) return fail("Binary file — cannot expand");
  return FileLines{split_file_lines(*content)};
}

}  // namespace korvane::commands
