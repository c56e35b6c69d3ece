// Grouping `git status --porcelain -- .korvane/` into artifact-commit changes.
#include "git/sync/tree_status.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync {
namespace {

// The two characters are the index and worktree columns, so the code must hold at least two. A
// deletion in either column wins: "AD" gives remove. Only an untracked entry counts as create; a
// staged new file, "A ", gives update.
ChangeKind kind_of(std::string_view code) {
  if (code[0] == 'D' || code[1] == 'D') return ChangeKind::remove;
  if (code == "??") return ChangeKind::create;
  return ChangeKind::update;
}

// Keeps the strongest kind seen so far, by the enum's declared order create, update, remove. One
// created and one deleted file in a task therefore make it a remove, whichever line comes first.
// Reordering the enum changes this result.
void merge(std::optional<ChangeKind>& into, ChangeKind kind) {
  if (!into || static_cast<int>(kind) > static_cast<int>(*into)) into = kind;
}

std::string_view kind_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::create: return "create";
    case ChangeKind::update: return "update";
    case ChangeKind::remove: return "delete";
  }
  return "update";
}

// The parts are views into the given path and live no longer than its text. Empty parts are
// dropped, so ".korvane/tasks/" gives two parts, not three.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The project folder's files that belong to this checkout alone, whatever the
// folder's own ignore file says: the sync lock, the MCP port file, and the sync
// log, which changes with every sync outcome and so would commit itself after
// each one, for ever, were it picked up.
bool is_checkout_runtime_file(std::string_view name) {
  return name == ".sync.lock" || name == ".mcp-port" || name == "sync-log.json" || name == "sync-log.json.tmp";
}

// Cuts at the last dot only: "a.b.md" gives "a.b". A name whose only dot leads it, such as
// ".order", stays whole, so the result is empty only for an empty name.
std::string_view stem_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

std::vector<ChangeGroup> group_porcelain_status(std::string_view output) {
  // Sorted maps make the group order independent of git's line order. Each entry is created empty
  // by operator[] and filled by merge at once, which is why the loops below can dereference the
  // kind unchecked.
  std::map<std::string, std::optional<ChangeKind>> tasks;
  std::map<std::string, std::optional<ChangeKind>> backlog_items;
  std::optional<ChangeKind> backlog_folder;
  bool backlog_touched = false;
  std::set<std::string> scaffold;

  while (!output.empty()) {
    auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Two status characters, a blank and at least one path character; anything shorter would break
    // the substr calls below.
    if (line.size() < 4) continue;
    const std::string_view code = line.substr(0, 2);
    std::string_view path = line.substr(3);
    // A rename is printed as "old -> new"; the path after the arrow is the one that exists now.
    if (auto arrow = path.rfind(" -> "); arrow != std::string_view::npos) path = path.substr(arrow + 4);
    const ChangeKind kind = kind_of(code);
    auto parts = components(path);
    if (parts.empty() || parts[0] != ".korvane" || parts.size() < 2) continue;
    // A temporary file that a crash left behind is nobody's change.
    if (is_atomic_write_temporary(parts.back())) continue;
    // Only files directly in the project folder are skipped; one with the same name deeper down,
    // say in a task's folder, still counts.
    if (parts.size() == 2 && is_checkout_runtime_file(parts[1])) continue;
    if (parts[1] == "tasks") {
      if (parts.size() < 3) continue;
      merge(tasks[std::string(parts[2])], kind);
    } else if (parts[1] == "backlog") {
      // An item can be a file or a folder: "backlog/a.md" and "backlog/a/x.png" both merge into
      // "a". When git lists a wholly untracked backlog folder as one entry there is no item name,
      // so the kind is kept for the folder itself.
      backlog_touched = true;
      if (parts.size() >= 3) {
        auto stem = stem_of(parts[2]);
        if (!stem.empty()) merge(backlog_items[std::string(stem)], kind);
      } else {
        merge(backlog_folder, kind);
      }
    } else {
      scaffold.insert(std::string(parts[1]));
    }
  }

  std::vector<ChangeGroup> groups;
  for (const auto& [id, kind] : tasks) {
    std::string summary(kind_word(*kind));
    // Only a deletion names the task in its summary, as in "delete t1"; otherwise the summary is
    // the bare word and the scope carries the id.
    if (*kind == ChangeKind::remove) summary += " " + id;
    groups.push_back({summary, TaskScope{id}, {".korvane/tasks/" + id}});
  }
  if (backlog_touched && (backlog_folder || !backlog_items.empty())) {
    std::vector<std::string> parts;
    for (const auto& [stem, kind] : backlog_items) parts.push_back(std::string(kind_word(*kind)) + " " + stem);
    if (backlog_folder) parts.emplace_back(kind_word(*backlog_folder));
    // The map yields items by stem, while this orders the finished phrases by their verb first:
    // "update a" and "create b" become "create b; update a".
    if (parts.size() >= 2) std::sort(parts.begin(), parts.end());
    std::string summary;
    for (std::size_t i = 0; i < parts.size(); ++i) summary += (i ? "; " : "") + parts[i];
    groups.push_back({summary, BacklogScope{}, {".korvane/backlog"}});
  }
  if (!scaffold.empty()) {
    // The set holds each top-level name once, however many files changed below it, and the word is
    // "update" even for created or deleted entries.
    std::string summary = "update ";
    std::vector<std::string> paths;
    bool first = true;
    for (const auto& name : scaffold) {
      summary += (first ? "" : ", ") + name;
      first = false;
      paths.push_back(".korvane/" + name);
    }
    groups.push_back({summary, ScaffoldScope{}, paths});
  }
  return groups;
}

CommitArtifacts commit_request_of(ChangeGroup change) {
  return CommitArtifacts{std::move(change.scope), std::move(change.summary), std::move(change.paths)};
}

std::vector<ChangeGroup> korvane_tree_status(const std::filesystem::path& root, const worktree::GitTimeLimits& limits) {
  auto output = worktree::run_git_call(
      {.folder = {}, .args = {"-C", root.string(), "status", "--porcelain", "--", ".korvane/"}, .limits = limits});
  if (!output) {
    // A hook that hung (the call's time limit) or a git that cannot start: say which.
    logging::log_warn("korvane_lib::sync", "artifact scan: git status did not run; no changes listed",
                      {{"repo", root.string()}, {"error", output.error()}});
    return {};
  }
  if (!output->ok()) return {};
  // Not decode_git_text: trimming would eat the first entry's leading status blank.
  return group_porcelain_status(sanitize_utf8(output->out_bytes()));
}

}  // namespace korvane::sync
