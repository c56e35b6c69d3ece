// .gitignore, .gitattributes and info/exclude lines.
#include "git/worktree/ignore_files.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "platform/tree_ops.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Edits git's per-repository text files by reading the whole file, looking for the wanted line,
// appending it when it is missing and writing everything back. A TextFile carries the text and the
// permission bits from read_text to write_text, so a rewrite keeps both. A file that already holds
// its line is not written again.
struct TextFile {
  std::string text;
  mode_t mode = kPublicFileMode;  // an existing file keeps its permissions
};

// Missing counts as empty; a link is refused by the no-follow read.
Result<TextFile> read_text(const fs::path& path, std::string_view name) {
  auto content = platform::read_file_no_follow(path);
  if (!content) return fail("Failed to read " + std::string(name) + ": " + io_error_text(content.error()));
  TextFile file;
  // A missing file comes back as empty text with the default mode, so the later write creates it.
  if (!content->has_value()) return file;
  if (!is_valid_utf8(**content)) return fail("Failed to read " + std::string(name) + ": the file is not valid UTF-8");
  file.text = std::move(**content);
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  // Only the read, write and execute bits are kept: 0644 stays 0644, and 04755 becomes 0755. If
  // the status call fails, the default mode stays.
  if (!error) file.mode = static_cast<mode_t>(perms) & 0777;
  return file;
}

Result<void> write_text(const fs::path& path, std::string_view name, const TextFile& file) {
  if (auto written = try_write_file_atomic(path, file.text, file.mode); !written) {
    return fail("Failed to write " + std::string(name) + ": " + io_error_text(written.error().error_number));
  }
  return {};
}

// Ends an unterminated last line first; otherwise "build" followed by ".korvane/" would fuse into
// the single pattern "build.korvane/". An empty text gets no leading blank line.
void append_line(std::string& text, std::string_view line) {
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += line;
  text += '\n';
}

// `name` is the bare folder name to look for, `line` the text to append. They are separate because
// slashes at both ends are stripped before comparing: "/.korvane/" becomes ".korvane" and counts
// as present, while "build/.korvane" does not match and the line is added.
Result<void> ignore_folder(const fs::path& repo_root, std::string_view name, std::string_view line) {
  const fs::path path = repo_root / ".gitignore";
  TextFile file = KORVANE_TRY(read_text(path, ".gitignore"));
  for (std::string_view existing : split_lines(file.text)) {
    existing = trim_white_space(existing);
    while (existing.starts_with('/')) existing.remove_prefix(1);
    while (existing.ends_with('/')) existing.remove_suffix(1);
    if (existing == name) return {};
  }
  append_line(file.text, line);
  return write_text(path, ".gitignore", file);
}

}  // namespace

Result<void> ignore_korvane_dir(const fs::path& repo_root) { return ignore_folder(repo_root, ".korvane", ".korvane/"); }

Result<void> ignore_worktrees_dir(const fs::path& repo_root) {
  return ignore_folder(repo_root, ".korvane-worktrees", ".korvane-worktrees");
}

Result<void> install_memory_merge_policy(const fs::path& repo_root, const GitTimeLimits& limits) {
  constexpr std::string_view kLine = ".korvane/memory/** merge=korvane-ours";
  constexpr std::string_view kKey = "merge.korvane-ours.driver";
  const fs::path path = repo_root / ".gitattributes";
  TextFile file = KORVANE_TRY(read_text(path, ".gitattributes"));
  bool present = false;
  for (std::string_view existing : split_lines(file.text)) present = present || trim_white_space(existing) == kLine;
  if (!present) {
    append_line(file.text, kLine);
    KORVANE_TRY(write_text(path, ".gitattributes", file));
  }
  // Runs even when the attribute line was already there: .gitattributes travels with commits, but
  // the driver it names lives in the configuration of each clone. The command `true` exits 0
  // without touching the file git hands it, which git takes as a finished merge that kept our
  // side.
  auto output =
      run_git_call({.args = {"-C", repo_root.string(), "config", std::string(kKey), "true"}, .limits = limits});
  if (!output) return fail("Failed to invoke git config for merge driver: " + output.error());
  if (!output->ok()) return fail("git config " + std::string(kKey) + " true failed: " + output->err());
  return {};
}

Result<void> exclude_korvane_runtime_files(const fs::path& repo_root) {
  const fs::path info = KORVANE_TRY(resolve_git_common_dir(repo_root)) / "info";
  const fs::path path = info / "exclude";
  TextFile file = KORVANE_TRY(read_text(path, "info/exclude"));
  bool changed = false;
  for (std::string_view wanted : {"/.korvane/.sync.lock", "/.korvane/.mcp-port"}) {
    bool present = false;
    // The text is split again for each wanted line, since append_line may have changed it. Unlike
    // in ignore_folder, slashes count here: the trimmed line must equal the wanted one exactly.
    for (std::string_view existing : split_lines(file.text)) present = present || trim_white_space(existing) == wanted;
    if (!present) {
      append_line(file.text, wanted);
      changed = true;
    }
  }
  if (!changed) return {};
  std::error_code error;
  // The info folder may be missing from a git directory; one that already exists is not an error.
  fs::create_directories(info, error);
  if (error) return fail("Failed to write info/exclude: " + io_error_text(error));
  return write_text(path, "info/exclude", file);
}

}  // namespace korvane::worktree
