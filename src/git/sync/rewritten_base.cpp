// Finding origin's rewritten history under the local base and replaying the
// builder's own commits onto the new one.
#include "git/sync/rewritten_base.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <map>
#include <set>
#include <utility>

#include "base/logging/log.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "git/sync/auto_heal.h"
#include "git/sync/log_targets.h"
#include "git/sync/shared_conflicts.h"
#include "git/worktree/metadata_commit.h"
#include "git/worktree/private_index.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

using records::SyncOutcome;
namespace outcome = records::outcome;

// The reflog subjects of the replay's move: own commits on top, or only
// origin's new history (an arrival, as a reset is).
constexpr std::string_view kReplayReflogMessage = "korvane: replay own commits onto origin";
constexpr std::string_view kFollowReflogMessage = "reset: follow rewritten origin";

std::vector<std::string> output_lines(const SyncGitRun& run) {
  std::vector<std::string> lines;
  if (!run.ok) return lines;
  for (std::string_view line : split_lines(run.out)) {
    line = trim_white_space(line);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// The values `ref` held, as its reflog keeps them, newest first.
std::vector<std::string> reflog_values(const SyncGit& git, const std::string& ref) {
  return output_lines(git.local({"reflog", "show", "--format=%H", "--end-of-options", ref}));
}

bool touches_only_project_folder(const SyncGit& git, const std::string& commit) {
  const std::vector<std::string> paths =
      output_lines(git.local({"diff-tree", "-r", "--no-commit-id", "--name-only", "--root", commit, "--"}));
  return std::all_of(paths.begin(), paths.end(), [](const std::string& path) { return path.starts_with(".korvane/"); });
}

std::string redacted(std::string_view text) { return worktree::redact_url_credentials(text); }

using Env = std::vector<std::pair<std::string, std::string>>;

// One side of a path the private index holds unmerged (1 the commit's parent,
// 2 the new tip, 3 the commit); none when that side lacks the file.
std::optional<std::string> replay_stage(const SyncGit& git, const Env& env, int stage, const std::string& path) {
  const SyncGitRun shown = git.local({"show", ":" + std::to_string(stage) + ":" + path}, env);
  if (!shown.ok) return std::nullopt;
  return shown.out;
}

// Writes `text` as a blob and puts it at `path` in the private index.
bool stage_text(const SyncGit& git, const Env& env, const std::string& path, const std::string& text) {
  std::error_code error;
  std::string name = (std::filesystem::temp_directory_path(error) / "korvane-replay-XXXXXX").string();
  const int fd = error ? -1 : ::mkstemp(name.data());
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  const SyncGitRun blob = written ? git.local({"hash-object", "-w", "--", name}) : SyncGitRun{};
  ::unlink(name.c_str());
  if (!blob.ok) return false;
  const std::string id(trim_white_space(blob.out));
  return git.local({"update-index", "--cacheinfo", "100644," + id + "," + path}, env).ok;
}

// Settles in the private index a conflict that a merge of the same commits
// settles by the sync's rules: the generated task list takes the new tip's
// (the application writes it again from the tasks), a task's actions and
// document and the project folder's ignore file are united. After a rewrite,
// a file the new history lacks and the own commit changes is the builder's:
// the rewrite took away what the builder had published, and it comes back.
// False: left as it is.
bool settle_replay_conflict(const SyncGit& git, const Env& env, const std::string& path, ReplayReason reason) {
  std::optional<std::string> text;
  if (path == ".korvane/README.md") {
    text = replay_stage(git, env, 2, path);
  } else {
    const std::optional<std::string> tip_side = replay_stage(git, env, 2, path);
    const std::optional<std::string> own_side = replay_stage(git, env, 3, path);
    text = reason == ReplayReason::origin_rewritten && !tip_side && own_side
               ? own_side
               : united_shared_text(path, replay_stage(git, env, 1, path), tip_side, own_side);
  }
  return text && stage_text(git, env, path, *text);
}

// A path the private index holds unmerged: each side's "<mode>,<id>" by stage.
struct UnmergedPath {
  std::string path;
  std::map<int, std::string> sides;
};

std::vector<UnmergedPath> unmerged_in(const SyncGit& git, const Env& env) {
  std::vector<UnmergedPath> unmerged;
  for (const std::string& line : output_lines(git.local({"ls-files", "--unmerged"}, env))) {
    // "<mode> <id> <stage>\t<path>"
    const auto tab = line.find('\t');
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (tab == std::string::npos || second == std::string::npos || second > tab) continue;
    std::string path = line.substr(tab + 1);
    if (unmerged.empty() || unmerged.back().path != path) unmerged.push_back({std::move(path), {}});
    const int stage = line[second + 1] - '0';
    unmerged.back().sides[stage] = line.substr(0, first) + "," + line.substr(first + 1, second - first - 1);
  }
  return unmerged;
}

// One own commit applied onto `tip` in a private index: the new commit, or why not.
Result<std::string> replay_one(const SyncGit& git, const std::string& commit, const std::string& tip,
                               ReplayReason reason) {
  auto index = worktree::PrivateIndex::create(git.root(), worktree::kSyncMergeIndex);
  if (!index) return fail(index.error());
  const auto env = Env{index->env()};
  const SyncGitRun read = git.local({"read-tree", "-m", "-i", "--aggressive", commit + "^", tip, commit}, env);
  if (!read.ok) return fail("git read-tree failed: " + read.error_text());
  std::vector<std::string> unmerged;
  for (UnmergedPath& path : unmerged_in(git, env)) {
    if (!settle_replay_conflict(git, env, path.path, reason)) unmerged.push_back(std::move(path.path));
  }
  if (!unmerged.empty()) return fail("merge conflict in: " + join_texts(unmerged, ", "));
  const SyncGitRun tree = git.local({"write-tree"}, env);
  if (!tree.ok) return fail("git write-tree failed: " + tree.error_text());
  const std::string tree_id(trim_white_space(tree.out));
  const SyncGitRun tip_tree = git.local({"rev-parse", tip + "^{tree}"});
  if (tip_tree.ok && trim_white_space(tip_tree.out) == tree_id) return tip;  // already in the new history
  const SyncGitRun message = git.local({"log", "-1", "--format=%B", commit});
  if (!message.ok) return fail("git log failed: " + message.error_text());
  return worktree::commit_tree(git.root(), tree_id, {tip}, message.out, git.timing().local_limits);
}

constexpr std::string_view kFolderBackMessage =
    "chore(korvane): bring back the project folder that a rewrite of origin took away";

// The tip with every file of the builder's project folder (at `from`) that the
// tip lacks, added as it is; what the tip holds stays as it is, except that a
// task's notes both hold are united. A checkout's own run files never come
// along. The tip itself when nothing is missing.
Result<std::string> with_project_folder_of(const SyncGit& git, const std::string& from, const std::string& tip) {
  const auto& limits = git.timing().local_limits;
  const SyncGitRun empty = git.local({"hash-object", "-t", "tree", "/dev/null"});
  if (!empty.ok) return fail("git hash-object failed: " + empty.error_text());
  // The tip's tree without the folder, and with the builder's folder: a
  // three-way read of the two against the tip adds what only the builder
  // holds, and meets what both hold as an addition on both sides.
  const std::string without = KORVANE_TRY(
      worktree::tree_with_korvane_of(git.root(), tip + "^{tree}", std::string(trim_white_space(empty.out)), limits));
  const std::string builders = KORVANE_TRY(worktree::tree_with_korvane_of(git.root(), tip + "^{tree}", from, limits));
  auto index = worktree::PrivateIndex::create(git.root(), worktree::kSyncMergeIndex);
  if (!index) return fail(index.error());
  const auto env = Env{index->env()};
  const SyncGitRun read = git.local({"read-tree", "-m", "-i", "--aggressive", without, tip, builders}, env);
  if (!read.ok) return fail("git read-tree failed: " + read.error_text());
  for (const UnmergedPath& both : unmerged_in(git, env)) {
    const auto tip_side = both.sides.find(2);
    if (tip_side == both.sides.end()) return fail("could not settle " + both.path);
    const auto own_side = both.sides.find(3);
    if (both.path.ends_with("/actions.json") && tip_side->second.starts_with("100644,") &&
        own_side != both.sides.end() && own_side->second.starts_with("100644,")) {
      const std::optional<std::string> theirs = replay_stage(git, env, 2, both.path);
      const std::optional<std::string> mine = replay_stage(git, env, 3, both.path);
      const std::optional<std::string> united = theirs && mine ? unite_actions_json(*theirs, *mine) : std::nullopt;
      if (united && stage_text(git, env, both.path, *united)) continue;
    }
    if (!git.local({"update-index", "--cacheinfo", tip_side->second + "," + both.path}, env).ok) {
      return fail("could not settle " + both.path);
    }
  }
  const SyncGitRun tree = git.local({"write-tree"}, env);
  if (!tree.ok) return fail("git write-tree failed: " + tree.error_text());
  std::string tree_id(trim_white_space(tree.out));
  std::vector<std::string> remove = {"update-index", "--force-remove", "--"};
  for (const std::string& path :
       output_lines(git.local({"diff-tree", "-r", "--name-only", "--diff-filter=A", tip + "^{tree}", tree_id, "--"}))) {
    if (is_checkout_own_path(path)) remove.push_back(path);
  }
  if (remove.size() > 3) {
    if (!git.local(std::move(remove), env).ok) return fail("git update-index --force-remove failed");
    const SyncGitRun rewritten = git.local({"write-tree"}, env);
    if (!rewritten.ok) return fail("git write-tree failed: " + rewritten.error_text());
    tree_id = std::string(trim_white_space(rewritten.out));
  }
  const SyncGitRun tip_tree = git.local({"rev-parse", tip + "^{tree}"});
  if (tip_tree.ok && trim_white_space(tip_tree.out) == tree_id) return tip;
  return worktree::commit_tree(git.root(), tree_id, {tip}, std::string(kFolderBackMessage) + "\n", limits);
}

// Moves the checked-out base from `from` to `to` as a checkout would: files and
// index entries that differ between the two follow, the builder's other staged
// and unstaged changes stay; a local change in a file that must move stops it.
Result<void> move_checkout(const SyncGit& git, std::string_view base, const std::string& from, const std::string& to,
                           bool on_base, std::string_view reflog_message) {
  if (on_base) {
    // Ignored files the new tree tracks may be overwritten, as a checkout does;
    // the pull puts the checkout's own ones back.
    const SyncGitRun moved = git.local({"read-tree", "-m", "-u", "--exclude-per-directory=.gitignore", from, to});
    if (!moved.ok) return fail(moved.error_text());
  }
  const SyncGitRun updated = git.local({"update-ref", "-m", std::string(reflog_message), "--end-of-options",
                                        "refs/heads/" + std::string(base), to, from});
  if (updated.ok) return {};
  if (on_base) (void)git.local({"read-tree", "-m", "-u", "--exclude-per-directory=.gitignore", to, from});
  return fail("git update-ref failed: " + updated.error_text());
}

}  // namespace

std::optional<RewrittenBase> find_rewritten_base(const SyncGit& git, std::string_view base) {
  const std::string local = "refs/heads/" + std::string(base);
  const std::string remote = "refs/remotes/origin/" + std::string(base);
  const SyncGitRun current = git.local({"rev-parse", "--verify", "-q", remote});
  if (!current.ok) return std::nullopt;
  const std::string origin_now(trim_white_space(current.out));
  std::set<std::string> earlier;
  for (const std::string& commit : reflog_values(git, remote)) {
    if (commit != origin_now) earlier.insert(commit);
  }
  if (earlier.empty()) return std::nullopt;

  // Each line: a commit ahead, then its parents.
  const std::vector<std::string> ahead =
      output_lines(git.local({"rev-list", "--reverse", "--topo-order", "--parents", local, "^" + remote, "--"}));
  if (ahead.empty()) return std::nullopt;
  // One walk answers for every earlier value at once, however long the
  // reflog: fed on stdin, so no command line grows with it, and an entry whose
  // commit is gone (a pruned reflog) is passed over rather than failing it.
  std::string earlier_values;
  for (const std::string& commit : earlier) earlier_values += "^" + commit + "\n";
  const SyncGitRun never_walk =
      git.local_fed({"rev-list", "--ignore-missing", "--stdin", local, "^" + remote, "--"}, std::move(earlier_values));
  if (!never_walk.ok) return std::nullopt;
  const std::vector<std::string> never_list = output_lines(never_walk);
  const std::set<std::string> never_on_origin(never_list.begin(), never_list.end());

  RewrittenBase found;
  for (const std::string& line : ahead) {
    const std::string commit = line.substr(0, line.find(' '));
    const bool merge = std::count(line.begin(), line.end(), ' ') > 1;
    // Published, whoever made it: origin's history is what the rewrite made
    // of it, and an old version put back would undo the rewrite.
    if (!never_on_origin.contains(commit)) {
      ++found.left_behind;
      continue;
    }
    if (merge) continue;  // a heal of an earlier sync
    found.own_commits.push_back(commit);
    if (!touches_only_project_folder(git, commit)) found.own_source = true;
  }
  // Only own commits on top of all of origin: the push publishes them as they are.
  if (found.left_behind == 0) return std::nullopt;
  return found;
}

SyncOutcome replay_own_commits(const SyncCycle& cycle, const std::vector<std::string>& own_commits,
                               std::uint32_t behind, ReplayReason reason) {
  const SyncGit git = cycle.git();
  const std::string local = "refs/heads/" + cycle.base;
  const std::string why = reason == ReplayReason::origin_rewritten
                              ? "origin's `" + cycle.base + "` was rewritten (force-pushed)"
                              : "You have staged changes in this checkout";
  const SyncGitRun head = git.local({"rev-parse", "--verify", "-q", local});
  const SyncGitRun origin = git.local({"rev-parse", "--verify", "-q", "refs/remotes/origin/" + cycle.base});
  if (!head.ok || !origin.ok) {
    return outcome::SoftFailure{why + ", and korvane could not read the tips of `" + cycle.base + "`",
                                utc_now_rfc3339()};
  }
  const std::string from(trim_white_space(head.out));
  const std::string origin_tip(trim_white_space(origin.out));
  std::string tip = origin_tip;
  for (const std::string& commit : own_commits) {
    auto replayed = replay_one(git, commit, tip, reason);
    if (!replayed) {
      logging::log_warn(kAutoHealTarget, "own commit does not apply cleanly onto origin's base",
                        {{"commit", commit}, {"error", redacted(replayed.error())}});
      if (reason == ReplayReason::staged_changes) {
        // Merging could settle it, but not over the staged work.
        return outcome::SoftFailure{std::string(kUnstageToSync) + "\n" + redacted(replayed.error()), utc_now_rfc3339()};
      }
      return outcome::Conflict{
          why + " and your task changes no longer apply to it cleanly.\n" + redacted(replayed.error()),
          utc_now_rfc3339(), records::ConflictKind::workState};
    }
    tip = std::move(*replayed);
  }
  if (reason == ReplayReason::origin_rewritten) {
    // What the builder held in the project folder, published or not, goes
    // back as content: a task the rewrite took away is the team's again.
    auto with_folder = with_project_folder_of(git, from, tip);
    if (!with_folder) {
      logging::log_warn(kAutoHealTarget, "project folder could not be carried onto origin's base",
                        {{"error", redacted(with_folder.error())}});
      return outcome::Conflict{
          why + ", and korvane could not carry your project folder onto it.\n" + redacted(with_folder.error()),
          utc_now_rfc3339(), records::ConflictKind::workState};
    }
    tip = std::move(*with_folder);
  }
  const auto branch = worktree::current_branch(cycle.root, cycle.timing.local_limits);
  const bool on_base = branch && *branch == cycle.base;
  const std::string_view message = tip == origin_tip ? kFollowReflogMessage : kReplayReflogMessage;
  if (auto moved = move_checkout(git, cycle.base, from, tip, on_base, message); !moved) {
    logging::log_warn(kAutoHealTarget, "checkout could not follow origin's base", {{"error", redacted(moved.error())}});
    return outcome::SoftFailure{why +
                                    ", and a local change in a file that origin changed keeps this checkout "
                                    "where it was. Commit, stash or discard it to sync: " +
                                    redacted(moved.error()),
                                utc_now_rfc3339()};
  }
  logging::log_info(kAutoHealTarget, "replayed own commits onto origin's base",
                    {{"own_commits", own_commits.size()}, {"reason", why}});
  return publish_reconciled_base(cycle, git, behind);
}

std::vector<std::string> own_commits_ahead(const SyncGit& git, std::string_view base) {
  return output_lines(
      git.local({"rev-list", "--reverse", "--topo-order", "--no-merges", "refs/heads/" + std::string(base),
                 "^refs/remotes/origin/" + std::string(base), "--"}));
}

bool has_staged_source_changes(const SyncGit& git) {
  const std::vector<std::string> staged = output_lines(git.local({"diff", "--cached", "--name-only", "--"}));
  return std::any_of(staged.begin(), staged.end(),
                     [](const std::string& path) { return !path.starts_with(".korvane/"); });
}

std::string rewritten_base_notice(std::string_view base) {
  return "origin's `" + std::string(base) +
         "` was rewritten (force-pushed) after you pulled it, and commits of your own on the old history change "
         "source files, so korvane will not move them on its own. Start a fix task from the sync menu to rebase "
         "your own commits onto the new origin/" +
         std::string(base) + ".";
}

}  // namespace korvane::sync
