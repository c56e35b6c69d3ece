// Recording a sync outcome: the sync log, then its event.
#include "git/sync/sync_outcome_recorder.h"

#include <array>
#include <string>

#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/sync/sync_log_file.h"

namespace korvane::sync {
namespace {

// In the variant's order, as the JSON tags.
constexpr std::array<std::string_view, 10> kKindNames{
    "synced",      "already_up_to_date", "conflict",     "pushed",       "push_failed",
    "hook_failed", "committed",          "save_blocked", "soft_failure", "diverged"};

// A hook that stopped a commit and a save held back are what the builder asked for, not
// failures of the sync: they are told as recorded.
bool failed_or_conflicted(const records::SyncOutcome& outcome) {
  return std::holds_alternative<records::outcome::Conflict>(outcome) ||
         std::holds_alternative<records::outcome::PushFailed>(outcome) ||
         std::holds_alternative<records::outcome::SoftFailure>(outcome) ||
         std::holds_alternative<records::outcome::Diverged>(outcome);
}

}  // namespace

std::string_view sync_outcome_kind_name(const records::SyncOutcome& outcome) { return kKindNames[outcome.index()]; }

void record_sync_outcome(const std::filesystem::path& project_folder, const records::SyncOutcome& outcome) {
  // The whole log is read and written back, so what a newer version keeps in
  // it beside the entries outlives this version's appends.
  records::SyncLog log = read_sync_log_record(project_folder);
  push_sync_log_entry(log.entries, outcome);
  if (auto written = write_sync_log_record(project_folder, log); !written)
    logging::log_warn(kOrchestratorTarget, "failed to persist sync log", {{"error", written.error()}});
  if (std::holds_alternative<records::outcome::AlreadyUpToDate>(outcome)) return;
  const std::string name(sync_outcome_kind_name(outcome));
  if (failed_or_conflicted(outcome))
    logging::log_warn(kOrchestratorTarget, "sync outcome failed or conflicted",
                      {{"category", "sync"}, {"outcome", name}});
  else
    logging::log_info(kOrchestratorTarget, "sync outcome recorded", {{"category", "sync"}, {"outcome", name}});
}

}  // namespace korvane::sync
