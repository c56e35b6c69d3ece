// The memory logs' union and the entries' save, as auto-heal runs them.
#include "git/sync/memory_reconcile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "store/memory/memory_entries_save.h"
#include "store/memory/memory_store.h"
#include "store/state/state.h"
#include "git/sync/log_targets.h"
#include "git/sync/memory_log_union.h"
#include "git/sync_state/git_show.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMemoryLogFolder = ".korvane/memory/";
constexpr std::string_view kEntriesLogName = "entries.jsonl";
constexpr std::array<std::string_view, 3> kReconciledLogNames = {kEntriesLogName, "usage.log.jsonl",
                                                                 "feedback.log.jsonl"};

// One side of a log: its text (empty when the side lacks the file), or why it cannot be read.
struct LogSideText {
  std::string text;
  std::optional<std::string> unreadable;
};

LogSideText unreadable_side(std::string why) { return {{}, worktree::redact_url_credentials(why)}; }

bool revision_resolves(const SyncGit& git, const std::string& revision) {
  return git.local({"rev-parse", "-q", "--verify", "--end-of-options", revision + "^{commit}"}).ok;
}

// cat-file -e first, so a file the revision lacks (an empty side) is never
// mistaken for a `git show` that failed (a side that must not be written over).
LogSideText read_revision_side(const SyncGit& git, bool revision_ok, const std::string& revision,
                               const std::string& rel) {
  if (!revision_ok) return unreadable_side("revision " + revision + " does not resolve");
  const std::string spec = revision + ":" + rel;
  const SyncGitRun present = git.local({"cat-file", "-e", "--end-of-options", spec});
  if (!present.started()) return unreadable_side(*present.spawn_error);
  if (!present.ok) return {};
  std::string text = sync_state::git_show(git.root(), spec, git.timing().local_limits);
  if (!text.empty()) return {std::move(text), std::nullopt};
  // git_show answers the empty text for an empty file and for a failure alike.
  const SyncGitRun size = git.local({"cat-file", "-s", "--end-of-options", spec});
  if (size.ok && trim_white_space(size.out) == "0") return {};
  return unreadable_side(size.started() ? "git show " + spec + " failed" : *size.spawn_error);
}

// The working file as it stands after the merge, for the lines a failed
// straggler commit left in it; a missing file is empty.
LogSideText read_working_side(const fs::path& root, std::string_view name) {
  const std::optional<fs::path> path = memory::readable_memory_file(root, name);
  if (!path) return unreadable_side("a symbolic link is on the way to .korvane/memory/" + std::string(name));
  auto bytes = read_regular_file(*path, {.max_bytes = file_limits::log});
  if (bytes) return {sanitize_utf8(*bytes), std::nullopt};
  if (bytes.error().kind == FileReadFailure::Kind::system && bytes.error().error_number == ENOENT) return {};
  return unreadable_side(bytes.error().cause);
}

struct LogPlan {
  std::string name;
  std::string rel;
  bool conflicted = false;
  LogSideText ours;
  LogSideText theirs;
  std::optional<std::string> skipped;  // why the merged file is kept
};

void log_kept_merged_file(const LogPlan& plan) {
  logging::log_warn(kAutoHealTarget,
                    "memory log side unreadable \u2014 keeping the merged file (no union of one side alone)",
                    {{"file", plan.name}, {"error", *plan.skipped}, {"conflicted", plan.conflicted}});
}

// The local side, as the memory merge policy would have kept it.
std::optional<UnresolvedMemoryLog> keep_local_side(const SyncGit& git, const std::string& rel) {
  const SyncGitRun kept = git.local({"checkout", "--ours", "--", rel});
  if (kept.ok) return std::nullopt;
  return UnresolvedMemoryLog{rel, worktree::redact_url_credentials(kept.error_text())};
}

Result<void> write_union(const fs::path& root, std::string_view name, const std::string& text) {
  const fs::path file = KORVANE_TRY(memory::writable_memory_file(root, name));
  std::error_code ignored;
  fs::create_directories(memory::memory_folder(root), ignored);
  return write_file_atomic(file, text);
}

enum class UnionWrite { written, untouched, failed };

UnionWrite union_one_log(const fs::path& root, LogPlan& plan) {
  std::string ours = plan.ours.text;
  std::optional<std::size_t> working_lines;
  if (!plan.conflicted) {
    // A conflicted file holds git's markers, never the builder's own lines.
    const LogSideText working = read_working_side(root, plan.name);
    if (working.unreadable) {
      plan.skipped = working.unreadable;
      log_kept_merged_file(plan);
      return UnionWrite::untouched;
    }
    if (working.text != plan.ours.text) {
      working_lines = memory_log_lines(working.text).size();
      ours = union_memory_log(ours, working.text);
    }
  }
  if (ours.empty() && plan.theirs.text.empty() && !working_lines) return UnionWrite::untouched;
  const std::string unioned = union_memory_log(ours, plan.theirs.text);
  if (working_lines) {
    logging::log_info(kAutoHealTarget, "unioned memory log",
                      {{"file", plan.name},
                       {"ours_lines", memory_log_lines(plan.ours.text).size()},
                       {"working_lines", *working_lines},
                       {"theirs_lines", memory_log_lines(plan.theirs.text).size()},
                       {"union_lines", memory_log_lines(unioned).size()}});
  } else {
    logging::log_info(kAutoHealTarget, "unioned memory log",
                      {{"file", plan.name},
                       {"ours_lines", memory_log_lines(plan.ours.text).size()},
                       {"theirs_lines", memory_log_lines(plan.theirs.text).size()},
                       {"union_lines", memory_log_lines(unioned).size()}});
  }
  if (auto written = write_union(root, plan.name, unioned); !written) {
    logging::log_warn(kAutoHealTarget, "failed to write unioned memory log",
                      {{"file", plan.name}, {"error", written.error()}});
    return UnionWrite::failed;
  }
  return UnionWrite::written;
}

void save_deduplicated_entries(const fs::path& root) {
  auto entries = memory::load_memory_entries(root);
  if (!entries) {
    logging::log_warn(kAutoHealTarget, "failed to regenerate derived memory files", {{"error", entries.error()}});
    return;
  }
  if (auto saved = memory::save_memory_entries(root, dedupe_memory_entries(*entries)); !saved) {
    logging::log_warn(kAutoHealTarget, "failed to regenerate derived memory files", {{"error", saved.error()}});
    return;
  }
  logging::log_info(kAutoHealTarget, "regenerated derived memory views from unioned entries.jsonl");
}

// The locks of the memory store's rewrites, held from the first union write
// to the end of the entries' save: memory_store_mutex (when the shell manages
// a state; taken over when poisoned), then the keyed lock of entries.jsonl
// that the store's sweeps in other korvane processes take.
class MemoryStoreLocks {
 public:
  MemoryStoreLocks(const platform::AppHandlePtr& app, const fs::path& root) {
    if (app) state_ = app->state<state::AppState>();
    if (state_) store_.emplace(state_->memory_store_mutex.lock());
    auto keyed = memory::lock_memory_counts(root);
    if (keyed) {
      keyed_.emplace(std::move(*keyed));
    } else {
      logging::log_warn(kAutoHealTarget, "memory store lock unavailable \u2014 reconciling without it",
                        {{"error", keyed.error()}});
    }
  }

 private:
  std::shared_ptr<state::AppState> state_;
  std::optional<PoisonableMutex::Guard> store_;
  std::optional<state::KeyedFileLock> keyed_;
};

}  // namespace

bool is_reconciled_memory_log(std::string_view path) {
  if (!path.starts_with(kMemoryLogFolder)) return false;
  const std::string_view name = path.substr(kMemoryLogFolder.size());
  return std::find(kReconciledLogNames.begin(), kReconciledLogNames.end(), name) != kReconciledLogNames.end();
}

std::vector<UnresolvedMemoryLog> reconcile_memory_logs(const SyncGit& git, const MemoryLogSides& sides,
                                                       const std::vector<std::string>& conflicted,
                                                       const platform::AppHandlePtr& app) {
  const bool ours_ok = revision_resolves(git, sides.ours);
  const bool theirs_ok = revision_resolves(git, sides.theirs);
  std::vector<LogPlan> plans;
  std::vector<UnresolvedMemoryLog> unresolved;
  // The sides are read, and a conflicted log that cannot be unioned is put
  // back, before anything is written: a merge abort after that stays exact.
  for (std::string_view name : kReconciledLogNames) {
    LogPlan plan;
    plan.name = std::string(name);
    plan.rel = std::string(kMemoryLogFolder) + plan.name;
    plan.conflicted = std::find(conflicted.begin(), conflicted.end(), plan.rel) != conflicted.end();
    plan.ours = read_revision_side(git, ours_ok, sides.ours, plan.rel);
    plan.theirs = read_revision_side(git, theirs_ok, sides.theirs, plan.rel);
    plan.skipped = plan.ours.unreadable ? plan.ours.unreadable : plan.theirs.unreadable;
    if (plan.skipped) {
      log_kept_merged_file(plan);
      if (plan.conflicted) {
        if (auto failed = keep_local_side(git, plan.rel)) unresolved.push_back(std::move(*failed));
      }
    }
    plans.push_back(std::move(plan));
  }
  if (!unresolved.empty()) return unresolved;

  std::vector<std::string> left_conflicted;
  {
    const MemoryStoreLocks held(app, git.root());
    bool entries_unioned = false;
    for (LogPlan& plan : plans) {
      if (plan.skipped) continue;
      const UnionWrite wrote = union_one_log(git.root(), plan);
      if (wrote == UnionWrite::failed && plan.conflicted) left_conflicted.push_back(plan.rel);
      if (wrote == UnionWrite::written && plan.name == kEntriesLogName) entries_unioned = true;
    }
    // Only a unioned entries.jsonl can hold two versions of an entry: a kept
    // merged file stays as it stands, and a project without entries gets no file.
    if (entries_unioned) save_deduplicated_entries(git.root());
  }
  for (const std::string& rel : left_conflicted) {
    if (auto failed = keep_local_side(git, rel)) unresolved.push_back(std::move(*failed));
  }
  return unresolved;
}

}  // namespace korvane::sync
