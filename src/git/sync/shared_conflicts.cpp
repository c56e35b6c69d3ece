// Settling the conflicts of shared work state, the ignore file and the
// checkout's own files, and untracking the latter.
#include "git/sync/shared_conflicts.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/config/project_scaffold.h"
#include "base/logging/log.h"
#include "records/actions/actions_json.h"
#include "store/state/keyed_file_lock.h"
#include "store/store_paths/store_path.h"
#include "git/sync/log_targets.h"
#include "git/sync/memory_log_union.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKorvanePrefix = ".korvane/";
constexpr std::string_view kUntrackMessage = "chore(korvane): stop sharing this checkout's own run files";

// The components of `path` after ".korvane/".
std::vector<std::string_view> components_below_korvane(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.starts_with(kKorvanePrefix)) return parts;
  std::string_view rest = path.substr(kKorvanePrefix.size());
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return parts;
}

// .korvane/tasks/<id>/<name>
bool is_task_file(std::string_view path, std::string_view name) {
  const auto parts = components_below_korvane(path);
  return parts.size() == 3 && parts[0] == "tasks" && !parts[1].empty() && parts[1] != "." && parts[1] != ".." &&
         parts[2] == name;
}

// A record kept once per id: a version with a later updatedAt replaces ours.
template <class Record>
void unite_by_id(std::vector<Record>& ours, const std::vector<Record>& theirs) {
  for (const Record& record : theirs) {
    auto kept = std::find_if(ours.begin(), ours.end(), [&](const Record& mine) { return mine.id == record.id; });
    if (kept == ours.end()) {
      ours.push_back(record);
    } else if (record.updated_at > kept->updated_at) {
      *kept = record;
    }
  }
}

// One side of a conflicted path as the index holds it (stage 1 base, 2 ours,
// 3 theirs); none when that side lacks the file.
std::optional<std::string> stage_text(const SyncGit& git, int stage, const std::string& path) {
  const SyncGitRun shown = git.local({"show", ":" + std::to_string(stage) + ":" + path});
  if (!shown.ok) return std::nullopt;
  return shown.out;
}

// Writes a settled file under its keyed lock, never through a link on the way.
bool write_settled(const SyncGit& git, const std::string& path, std::string_view text) {
  const fs::path korvane = git.root() / ".korvane";
  auto file = store_paths::writable_store_path(korvane, fs::path(path.substr(kKorvanePrefix.size())));
  Result<void> written = file ? state::with_guarded_path(*file, [&] { return write_file_atomic(*file, text); })
                              : Result<void>(fail(file.error()));
  if (!written) {
    logging::log_warn(kAutoHealTarget, "failed to write a settled shared file",
                      {{"path", path}, {"error", written.error()}});
  }
  return written.has_value();
}

// The merged text of a conflicted path by this file's rules; none when no rule
// settles it.
std::optional<std::string> united_text(const SyncGit& git, const std::string& path) {
  if (!is_united_shared_path(path)) return std::nullopt;
  return united_shared_text(path, stage_text(git, 1, path), stage_text(git, 2, path), stage_text(git, 3, path));
}

// Whether the ignore files list the path: only then does it stay out of the
// index once removed, instead of coming back as an untracked change.
bool is_ignored(const SyncGit& git, const std::string& path) {
  return git.local({"check-ignore", "-q", "--no-index", "--", path}).ok;
}

// A checkout's own file leaves the index; the working copy becomes this
// checkout's side again (a merge wrote conflict markers into it).
bool untrack_conflicted_own_file(const SyncGit& git, const std::string& path) {
  if (const auto ours = stage_text(git, 2, path)) (void)write_settled(git, path, *ours);
  const SyncGitRun removed = git.local({"rm", "-q", "--cached", "--ignore-unmatch", "--", path});
  if (!removed.ok) {
    logging::log_warn(kAutoHealTarget, "failed to untrack a checkout's own file",
                      {{"path", path}, {"stderr", worktree::redact_url_credentials(removed.error_text())}});
  }
  return removed.ok;
}

}  // namespace

bool is_united_shared_path(std::string_view path) {
  return is_task_file(path, "actions.json") || is_task_file(path, "task.md") || path == ".korvane/.gitignore";
}

std::optional<std::string> united_shared_text(std::string_view path, const std::optional<std::string>& base,
                                              const std::optional<std::string>& ours,
                                              const std::optional<std::string>& theirs) {
  if (!is_united_shared_path(path)) return std::nullopt;
  // A side that deleted the file is a real decision of that builder.
  if (!ours || !theirs) return std::nullopt;
  if (is_task_file(path, "actions.json")) return unite_actions_json(*ours, *theirs);
  if (path == ".korvane/.gitignore") return union_memory_log(*ours, *theirs);
  return unite_appended_texts(base.value_or(std::string()), *ours, *theirs);
}

std::optional<std::string> unite_actions_json(std::string_view ours, std::string_view theirs) {
  auto mine = records::deserialize_actions_json(ours);
  auto other = records::deserialize_actions_json(theirs);
  if (!mine || !other) return std::nullopt;
  records::ActionsJson united = std::move(*mine);
  united.version = std::max(united.version, other->version);
  unite_by_id(united.discussions, other->discussions);
  unite_by_id(united.scope_questions, other->scope_questions);
  for (const nlohmann::json& improvement : other->improvements) {
    if (std::find(united.improvements.begin(), united.improvements.end(), improvement) == united.improvements.end()) {
      united.improvements.push_back(improvement);
    }
  }
  std::string text = records::serialize_actions_json(united);
  if (ours.ends_with('\n')) text += '\n';
  return text;
}

std::optional<std::string> unite_appended_texts(std::string_view base, std::string_view ours, std::string_view theirs) {
  if (!ours.starts_with(base) || !theirs.starts_with(base)) return std::nullopt;
  const std::string_view our_addition = ours.substr(base.size());
  const std::string_view their_addition = theirs.substr(base.size());
  std::string united(ours);
  if (their_addition.empty() || their_addition == our_addition) return united;
  if (!our_addition.empty() && !our_addition.ends_with('\n')) united += '\n';
  united += their_addition;
  return united;
}

bool is_checkout_own_path(std::string_view path) {
  static const std::vector<std::string> own = config::checkout_own_paths();
  return std::any_of(own.begin(), own.end(), [&](const std::string& entry) {
    return path == entry || (path.starts_with(entry) && path.size() > entry.size() && path[entry.size()] == '/');
  });
}

SettledConflicts settle_shared_conflicts(const SyncGit& git, const std::vector<std::string>& conflicted) {
  SettledConflicts settled;
  for (const std::string& path : conflicted) {
    if (is_checkout_own_path(path) && is_ignored(git, path)) {
      if (untrack_conflicted_own_file(git, path)) settled.untracked.push_back(path);
      continue;
    }
    const auto text = united_text(git, path);
    if (!text || !write_settled(git, path, *text)) continue;
    logging::log_info(kAutoHealTarget, "united both sides of a shared file", {{"path", path}});
    settled.merged.push_back(path);
  }
  return settled;
}

bool stop_tracking_checkout_own_files(const SyncGit& git) {
  const std::vector<std::string> own = config::checkout_own_paths();
  // Tracked, yet listed by the ignore files: what an older version committed.
  std::vector<std::string> listed = {"ls-files", "-c", "-i", "--exclude-standard", "--"};
  listed.insert(listed.end(), own.begin(), own.end());
  const SyncGitRun tracked = git.local(std::move(listed));
  if (!tracked.ok) return false;
  std::vector<std::string> shared;
  for (std::string_view line : split_lines(tracked.out)) {
    line = trim_white_space(line);
    if (!line.empty()) shared.emplace_back(line);
  }
  if (shared.empty()) return false;

  const SyncGitRun staged = git.local({"diff", "--cached", "--name-only", "--"});
  if (!staged.ok) return false;
  for (std::string_view line : split_lines(staged.out)) {
    line = trim_white_space(line);
    if (!line.empty() && !is_checkout_own_path(line)) {
      logging::log_info(kOrchestratorTarget, "checkout's own files stay tracked while other changes are staged");
      return false;
    }
  }
  std::vector<std::string> remove = {"rm", "-q", "--cached", "--ignore-unmatch", "--"};
  remove.insert(remove.end(), shared.begin(), shared.end());
  if (!git.local(std::move(remove)).ok) return false;
  const SyncGitRun committed = git.local({"commit", "-q", "-m", std::string(kUntrackMessage)});
  if (!committed.ok) {
    std::vector<std::string> restore = {"reset", "-q", "--"};
    restore.insert(restore.end(), shared.begin(), shared.end());
    (void)git.local(std::move(restore));
    logging::log_warn(kOrchestratorTarget, "failed to stop tracking the checkout's own files",
                      {{"stderr", worktree::redact_url_credentials(committed.error_text())}});
    return false;
  }
  logging::log_info(kOrchestratorTarget, "stopped tracking the checkout's own run files");
  return true;
}

}  // namespace korvane::sync
