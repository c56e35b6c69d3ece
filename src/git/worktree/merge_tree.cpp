// Running and reading `git merge-tree --write-tree -z`.
#include "git/worktree/merge_tree.h"

#include <algorithm>
#include <unordered_set>

#include "base/ascii_case.h"
#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {

// Merges two revisions with `git merge-tree`, which needs no working tree changes, and sorts the
// answer into clean, conflicted or unsupported. run_merge_tree starts git and hands the exit code
// and raw output to parse_merge_tree_output; predict_merge_conflicts reduces the outcome to a list
// of paths, empty for a clean merge. This text is the message of each unsupported outcome,
// including a git that could not be started or left no exit code.
const std::string kGitTooOldForMergeTree =
    "korvane needs git 2.38 or newer to merge changes between branches, but the installed git "
    "could not run `git merge-tree --write-tree`. Update git — for example install a newer git "
    "with `brew install git`, or update the Xcode command-line tools — and try again.";

namespace {

// NUL-terminated fields; a last field without its NUL still counts.
std::vector<std::string_view> fields_of(std::string_view out) {
  // The views point into `out`, which must outlive them. Two NULs in a row give an empty field,
  // which parse_merge_tree_output needs as the end mark of the conflict list.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    fields.push_back(out.substr(start, end - start));
    // After an unterminated last field this lands one past the size, which ends the loop.
    start = end + 1;
  }
  return fields;
}

// "<mode> <object> <stage>\t<path>"; none for anything else.
std::optional<ConflictEntry> parse_entry(std::string_view field) {
  if (!is_valid_utf8(field)) return std::nullopt;
  // Only the first tab separates: with -z git does not quote paths, so a path may hold tabs of its
  // own.
  const std::size_t tab = field.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view head = field.substr(0, tab);
  const std::size_t first = head.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = head.find(' ', first + 1);
  if (second == std::string_view::npos || head.find(' ', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view stage = head.substr(second + 1);
  if (stage.size() != 1 || stage[0] < '0' || stage[0] > '9') return std::nullopt;
  // For the head "100644 abc 2" the spaces are at 6 and 10: the mode is "100644", the object is
  // the 3 characters from 7, "abc", and the stage is 2. Git numbers the stages 1 for the base, 2
  // for ours and 3 for theirs.
  return ConflictEntry{std::string(head.substr(0, first)), std::string(head.substr(first + 1, second - first - 1)),
                       std::string(field.substr(tab + 1)), static_cast<std::uint8_t>(stage[0] - '0')};
}

}  // namespace

MergeTreeOutcome parse_merge_tree_output(int exit_code, std::string_view out, std::string_view err) {
  if (exit_code == 0) {
    const std::string_view first = out.substr(0, out.find('\0'));
    if (!is_valid_utf8(first)) return MergeTreeUnsupported{kGitTooOldForMergeTree};
    const std::string tree(trim_white_space(first));
    // An exit code of 0 without a readable tree id is not taken as a clean merge, so
    // MergeTreeClean never carries an empty id.
    if (tree.empty()) return MergeTreeUnsupported{kGitTooOldForMergeTree};
    return MergeTreeClean{tree};
  }
  const std::string stderr_text = sanitize_utf8(err);
  const std::string lowered = ascii_lower(stderr_text);
  // Git reports conflicts with exit code 1, so any other code but 0 counts as unsupported at once.
  // With code 1 the error text is searched too, in lower case, so that a complaint about the
  // options is not read as a conflict.
  if (exit_code != 1 || lowered.find("usage: git merge-tree") != std::string::npos ||
      lowered.find("unknown option") != std::string::npos || lowered.find("unknown switch") != std::string::npos) {
    return MergeTreeUnsupported{kGitTooOldForMergeTree};
  }

  MergeTreeConflicted conflicted{{}, stderr_text, std::nullopt};
  const std::vector<std::string_view> fields = fields_of(out);
  if (!fields.empty() && is_valid_utf8(fields[0])) {
    const std::string tree(trim_white_space(fields[0]));
    if (!tree.empty()) conflicted.tree = tree;
  }
  // Field 0 is the tree id, then comes one field per conflicted stage up to an empty field; git's
  // messages follow it and must not be parsed as entries. The fields "T", "E1", "E2", "", "msg"
  // thus offer two entries. A field that does not parse is skipped.
  for (std::size_t i = 1; i < fields.size() && !fields[i].empty(); ++i) {
    if (auto entry = parse_entry(fields[i])) conflicted.entries.push_back(std::move(*entry));
  }
  return conflicted;
}

MergeTreeOutcome run_merge_tree(const std::filesystem::path& folder, std::string_view first, std::string_view second,
                                const GitTimeLimits& limits) {
  // --end-of-options keeps a revision that begins with a dash from being read as an option.
  auto output = run_git_call(
      {.folder = folder,
       .args = {"merge-tree", "--write-tree", "-z", "--end-of-options", std::string(first), std::string(second)},
       .limits = limits});
  if (!output || !output->code()) return MergeTreeUnsupported{kGitTooOldForMergeTree};
  return parse_merge_tree_output(*output->code(), output->process.out, output->process.err);
}

std::vector<std::string> unique_paths(const std::vector<ConflictEntry>& entries) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (const auto& entry : entries) {
    // A path in conflict at stages 1, 2 and 3 has three entries; insert succeeds for the first
    // only, so each path is listed once, in git's order.
    if (seen.insert(entry.path).second) paths.push_back(entry.path);
  }
  return paths;
}

Result<std::vector<std::string>> predict_merge_conflicts(const std::filesystem::path& folder, std::string_view first,
                                                         std::string_view second, const GitTimeLimits& limits) {
  MergeTreeOutcome outcome = run_merge_tree(folder, first, second, limits);
  if (auto* unsupported = std::get_if<MergeTreeUnsupported>(&outcome)) return fail(unsupported->message);
  if (auto* conflicted = std::get_if<MergeTreeConflicted>(&outcome)) {
    // A real conflict always comes with the tree git wrote; without one git
    // refused the inputs (an unknown revision), which must not read as "no conflicts".
    if (!conflicted->tree && conflicted->entries.empty()) {
      return fail("git merge-tree failed: " + std::string(trim_white_space(conflicted->stderr_text)));
    }
    return unique_paths(conflicted->entries);
  }
  return std::vector<std::string>{};
}

// The text "CONFLICT\n" with the path a.txt gives "CONFLICT", "Conflicted paths:" and "  a.txt" on
// three lines; the last trim drops the final newline. Without paths only the cleaned text is left.
std::string conflict_message_with_paths(std::string_view text, const std::vector<std::string>& paths) {
  std::string message(trim_white_space(sanitize_utf8(text)));
  if (!paths.empty()) {
    if (!message.empty()) message += '\n';
    message += "Conflicted paths:\n";
    for (const auto& path : paths) message += "  " + path + "\n";
  }
  return std::string(trim_white_space(message));
}

// The trailing slash is part of the test: ".korvane/memory/a" matches, while ".korvane" and
// ".korvane-worktrees/a" do not.
bool is_project_folder_path(std::string_view path) { return path.size() >= 9 && path.starts_with(".korvane/"); }

}  // namespace korvane::worktree
