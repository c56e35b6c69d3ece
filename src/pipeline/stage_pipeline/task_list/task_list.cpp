// The task list: each task folder's two files read once, summaries derived
// from them, and the follow-up links filled in one pass over the list. A
// folder whose files still carry the stamps of an earlier listing is answered
// from the summary cache without being read, and the store's entries come
// from the last listing while the store folder is unchanged. The folders are
// stamped and read on a few threads, since a large store spends its time in
// file system calls; what a listing reports or remembers is done afterwards
// on the calling thread, in listing order. Reading takes no task lock: every
// writer replaces a file whole by renaming, so a reader sees the old file or
// the new one.
#include "pipeline/stage_pipeline/task_list/task_list.h"

#include <algorithm>
#include <memory>
#include <span>
#include <system_error>
#include <unordered_map>

#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/logging/log.h"
#include "platform/process_values/process_values.h"
#include "records/front_matter/task_document.h"
#include "pipeline/stage_pipeline/task_list/broken_task_folders.h"
#include "pipeline/stage_pipeline/task_list/spread_work.h"
#include "pipeline/stage_pipeline/task_list/store_entries.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/stage_run_end.h"
#include "store/task_store/task_file_cache.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using Events = std::vector<nlohmann::json>;

constexpr std::string_view kTarget = "korvane_lib::task_store";

std::optional<bool> is_looped_back(const records::StateJson& state) {
  if (state.status == "completed" || state.status == "cancelled") return std::nullopt;
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    auto type = task_store::event_text(*it, "type");
    if (type == "stage_looped_back") return true;
    if (type == "task_completed" || type == "task_cancelled") return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> needs_you_since(const records::StateJson& state, StageStatus status, std::string_view mode) {
  if (status != StageStatus::awaiting_approval && status != StageStatus::changes_requested) {
    return std::nullopt;
  }
  const auto& events = state.events;
  if (state.stage == "implementation") {
    switch (task_store::phase_status_from_events(events, state.phase)) {
      case records::PhaseStatus::awaiting_approval:
        return task_store::phase_event_timestamp(events, state.phase, "phase_awaiting_approval");
      case records::PhaseStatus::changes_requested:
        return task_store::phase_event_timestamp(events, state.phase, "phase_changes_requested");
      default:
        if (mode != "autonomous" && task_store::phase_has_manual_tests(events, state.phase)) {
          return task_store::phase_event_timestamp(events, state.phase, "manual_tests");
        }
    }
  }
  std::size_t window_begin = 0;
  for (std::size_t i = events.size(); i-- > 0;) {
    if (task_store::event_text(events[i], "type") == "stage_agent_started" &&
        task_store::event_text(events[i], "stage") == state.stage && events[i].contains("stage")) {
      window_begin = i + 1;
      break;
    }
  }
  return task_store::stage_event_timestamp(
      std::span(events).subspan(window_begin), state.stage,
      status == StageStatus::changes_requested ? "changes_requested" : "stage_work_complete");
}

std::optional<std::string> running_since(const records::StateJson& state, StageStatus status) {
  if (status != StageStatus::in_progress) return std::nullopt;
  const bool implementation = state.stage == "implementation";
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    if (!it->is_object() || !it->contains("stage") || task_store::event_text(*it, "stage") != state.stage) continue;
    auto type = task_store::event_text(*it, "type");
    if (type == "work_resumed" || type == "stage_agent_started" ||
        (implementation && type == "worktree_drift_detected")) {
      return task_store::event_timestamp(*it);
    }
  }
  return std::nullopt;
}

// A completed task whose newest merge origin refused: its merge is on this checkout alone.
std::optional<records::UnpublishedMerge> unpublished_merge(const records::StateJson& state) {
  if (state.status != "completed") return std::nullopt;
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    auto type = task_store::event_text(*it, "type");
    if (type == "worktree_merged") return std::nullopt;
    if (type != "base_publish_failed") continue;
    auto base = task_store::event_text(*it, "base_branch");
    auto at = task_store::event_text(*it, "timestamp");
    if (base.empty() || at.empty()) return std::nullopt;
    auto reason = task_store::event_text(*it, "reason");
    return records::UnpublishedMerge{std::string(base), std::string(at),
                                     reason.empty() ? std::string("the push was refused") : std::string(reason)};
  }
  return std::nullopt;
}

// The summary, or why the folder's files cannot make one.
Result<records::TaskSummary> summarise(const fs::path& folder, std::optional<std::string_view> local_device_id) {
  auto text = read_text_file(folder / "task.md");
  if (!text) return fail("task.md: " + text.error());
  auto document = records::parse_task_frontmatter(*text);
  if (!document) return fail("task.md: " + document.error());
  auto state = task_store::read_state_json_as_stored(folder);
  if (!state) return fail(state.error());

  const std::string mode = document->frontmatter.mode.value_or("manual");
  std::string title = document->title.empty() ? state->id : std::move(document->title);
  auto summary = records::task_summary_from(*state, document->frontmatter, std::move(title));
  const auto status = task_store::derive_stage_status(*state, state->stage, mode);
  summary.current_stage_status = status;
  summary.is_looped_back = is_looped_back(*state);
  summary.reverted_to_backlog = task_store::was_reverted_to_backlog(state->events, state->status);
  summary.needs_you_since = needs_you_since(*state, status, mode);
  summary.running_since = running_since(*state, status);
  summary.stage_run_end = task_store::stage_run_end(*state, status);
  summary.ownership = task_store::task_ownership(state->owner_device_id, local_device_id);
  summary.unpublished_merge = unpublished_merge(*state);
  return summary;
}

void link_follow_ups(std::vector<records::TaskSummary>& summaries) {
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> followers;
  for (const auto& summary : summaries) {
    if (summary.follows_from) {
      followers[*summary.follows_from].emplace_back(summary.created_at, summary.id);
    }
  }
  if (followers.empty()) return;
  for (auto& summary : summaries) {
    auto found = followers.find(summary.id);
    if (found == followers.end()) continue;
    auto& pairs = found->second;
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ids;
    ids.reserve(pairs.size());
    for (const auto& pair : pairs) ids.push_back(pair.second);
    summary.followed_up_by = std::move(ids);
  }
}

// The project folder or the task store folder itself as a link, which every task is reached through.
std::optional<fs::path> linked_store_folder(const fs::path& tasks_dir) {
  for (const auto& path : {tasks_dir.parent_path(), tasks_dir}) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) return path;
  }
  return std::nullopt;
}

// What the listings of one state keep between them: two states never answer
// from each other's cache.
struct KeptListing {
  task_store::TaskSummaryCache summaries;
  StoreEntries entries;
  BrokenTaskFolders broken;
};

KeptListing& kept_listing(state::AppState& state) { return state.kept.get<KeptListing>(); }

// Why a file the stamps could not see is not there to read; none when it is
// simply missing, as in a task folder still being made.
std::optional<std::string> unexaminable(const fs::path& folder, std::string_view name) {
  std::error_code error;
  (void)fs::symlink_status(folder / name, error);
  if (!error || error == std::errc::no_such_file_or_directory) return std::nullopt;
  return std::string(name) + ": " + io_error_text(error);
}

// The listing leaves the folder out either way; the builder hears of it once
// for each state of its files, not at every listing.
void report_broken(BrokenTaskFolders& broken, const fs::path& folder, const task_store::TaskFileStamps& stamps,
                   std::uint64_t listing, const std::string& reason) {
  if (!broken.first_sight(folder, stamps, listing)) return;
  logging::log_warn(kTarget, "[list_tasks] leaving out a task folder whose files cannot be read",
                    {{"folder", folder.string()}, {"reason", reason}});
}

// What one folder of the listing came to, worked out off the calling thread.
struct FolderOutcome {
  enum class Kind { skipped, linked, broken, kept, read } kind = Kind::skipped;
  task_store::TaskFileStamps stamps;
  std::optional<fs::path> link;                      // linked: the link met
  std::string reason;                                // broken: why
  std::shared_ptr<const records::TaskSummary> kept;  // kept: the cache's
  std::optional<records::TaskSummary> summary;       // read: made from the files now
};

// Folders are carried as their path's text, the form the cache and the stamps
// ask for: a path object allocates for each of its parts, and a warm listing
// has little else to do.
struct Candidate {
  const std::string* folder;     // in the store's entries, which outlive the listing's candidates
  std::optional<fs::path> link;  // the folder itself, or the store it is in, is a link
};

std::string_view folder_name(std::string_view folder) { return folder.substr(folder.rfind('/') + 1); }

// The stamps are taken before the read, so a change during it shows as a miss next time.
FolderOutcome examine(task_store::TaskSummaryCache& cache, const Candidate& candidate,
                      const platform::FolderStamps& store_stamps, std::optional<std::string_view> local_device_id,
                      std::uint64_t listing) {
  FolderOutcome outcome;
  if (candidate.link) {
    outcome.kind = FolderOutcome::Kind::linked;
    outcome.link = candidate.link;
    return outcome;
  }
  outcome.stamps = task_store::stamp_task_files(store_stamps, folder_name(*candidate.folder));
  const auto& stamps = outcome.stamps;
  if (stamps.document && stamps.document->is_link) outcome.link = fs::path(*candidate.folder) / "task.md";
  if (!outcome.link && stamps.state && stamps.state->is_link) outcome.link = fs::path(*candidate.folder) / "state.json";
  if (outcome.link) {
    outcome.kind = FolderOutcome::Kind::linked;
    return outcome;
  }
  if (!stamps.document || !stamps.state) {
    const fs::path folder(*candidate.folder);
    auto why = unexaminable(folder, "task.md");
    if (!why) why = unexaminable(folder, "state.json");
    if (why) {
      outcome.kind = FolderOutcome::Kind::broken;
      outcome.reason = std::move(*why);
    }
    return outcome;
  }
  const std::string_view device = local_device_id.value_or(std::string_view());
  if (auto kept = cache.kept(*candidate.folder, device, stamps, listing)) {
    // Copied on the calling thread, which hands the copy to the caller: memory
    // taken on a listing thread and given back on another costs more than the copy.
    outcome.kind = FolderOutcome::Kind::kept;
    outcome.kept = std::move(kept);
    return outcome;
  }
  auto summary = summarise(*candidate.folder, local_device_id);
  if (!summary) {
    outcome.kind = FolderOutcome::Kind::broken;
    outcome.reason = std::move(summary.error());
    return outcome;
  }
  outcome.kind = FolderOutcome::Kind::read;
  outcome.summary = std::move(*summary);
  return outcome;
}

// Reports, remembers and appends one folder's outcome, in listing order.
void settle(KeptListing& kept, const std::string& folder, FolderOutcome& outcome,
            std::optional<std::string_view> local_device_id, std::int64_t read_at_ns, std::uint64_t listing,
            std::vector<records::TaskSummary>& out) {
  switch (outcome.kind) {
    case FolderOutcome::Kind::skipped: return;
    case FolderOutcome::Kind::linked:
      logging::log_warn(kTarget, "[list_tasks] skipping a task reached through a symbolic link",
                        {{"path", outcome.link->string()}});
      return;
    case FolderOutcome::Kind::broken:
      report_broken(kept.broken, folder, outcome.stamps, listing, outcome.reason);
      return;
    case FolderOutcome::Kind::kept: out.push_back(*outcome.kept); return;
    case FolderOutcome::Kind::read:
      kept.broken.forget(folder);
      kept.summaries.keep(folder, local_device_id.value_or(std::string_view()), outcome.stamps, read_at_ns, listing,
                          *outcome.summary);
      out.push_back(std::move(*outcome.summary));
      return;
  }
}

// Below this many folders for each, another thread costs more than it saves.
constexpr std::size_t kFoldersPerThread = 64;
constexpr std::size_t kMaxThreads = 4;

}  // namespace

Result<records::TaskSummary> summarise_task_folder(const fs::path& folder) { return summarise(folder, std::nullopt); }

std::size_t cached_task_summaries(state::AppState& state) { return kept_listing(state).summaries.size(); }

void forget_cached_task_summaries(state::AppState& state) {
  auto& kept = kept_listing(state);
  kept.summaries.clear();
  kept.entries.clear();
}

std::vector<records::TaskSummary> list_tasks_as(state::AppState& state, const fs::path& tasks_dir,
                                                std::optional<std::string_view> local_device_id) {
  return list_tasks_as(state, tasks_dir, local_device_id, state.services()->clock.files());
}

std::vector<records::TaskSummary> list_tasks_as(state::AppState& state, const fs::path& tasks_dir,
                                                std::optional<std::string_view> local_device_id,
                                                std::int64_t read_at_ns) {
  std::vector<records::TaskSummary> summaries;
  KeptListing& kept = kept_listing(state);
  const platform::FolderStamps store_stamps(tasks_dir);
  const auto entries = kept.entries.entries(tasks_dir, store_stamps, read_at_ns);
  if (!entries) return summaries;
  // The links linked_task_path looks for, checked once for the two folders every
  // task shares and by the stamps taken for each task's two files.
  const std::optional<fs::path> shared_link = linked_store_folder(tasks_dir);
  auto& cache = kept.summaries;
  const std::uint64_t listing = cache.begin_listing();
  std::vector<Candidate> candidates;
  candidates.reserve(entries->size());
  for (const auto& entry : *entries) {
    std::optional<fs::path> link = shared_link;
    if (!link && entry.kind == StoreEntry::Kind::link) link = entry.path;
    if (!link && entry.kind != StoreEntry::Kind::folder) continue;
    candidates.push_back({&entry.path, std::move(link)});
  }
  std::vector<FolderOutcome> outcomes(candidates.size());
  spread_work(candidates.size(), kMaxThreads, kFoldersPerThread, [&](std::size_t i) {
    outcomes[i] = examine(cache, candidates[i], store_stamps, local_device_id, listing);
  });
  // Most listings find the tasks the last one found; one allocation for all of them.
  summaries.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    settle(kept, *candidates[i].folder, outcomes[i], local_device_id, read_at_ns, listing, summaries);
  }
  cache.finish(listing);
  kept.broken.finish(listing);
  link_follow_ups(summaries);
  return summaries;
}

Result<std::vector<records::TaskSummary>> list_tasks(state::AppState& state, const fs::path& tasks_dir) {
  const std::optional<std::string> device_id = local_device_id();
  std::optional<std::string_view> id;
  if (device_id) id = *device_id;
  return list_tasks_as(state, tasks_dir, id);
}

}  // namespace korvane::stage_pipeline
