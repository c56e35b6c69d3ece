// A run's end, the corrupt-map marking and the stale-run repair.
#include "knowledge/curator/curator_status_changes.h"

#include "base/time_text.h"
#include "base/codec/record.h"
#include "knowledge/curator/curator_launch.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "platform/process_values/process_values.h"
#include "records/review/extraction_status_event.h"
#include "reviews/store/curator_status_file.h"
#include "reviews/store/taxonomy_store.h"
#include "store/state/state.h"

namespace korvane::curator {
namespace {

// Writes the status changes that follow a curator's start. The two mark_curator_run functions turn
// the last loaded status into an ended one and pass it to write_run_end, which stores it and emits
// the event. mark_curator_failed_if_taxonomy_corrupt records a map that does not read, and
// get_curator_status settles a "running" record whose session is gone; neither of these emits an
// event. The shared state is the curator status file.
constexpr std::string_view kCuratorTarget = "korvane_lib::curator";

void warn(const std::string& line) { logging::log_warn(kCuratorTarget, line); }

void write_run_end(const platform::AppHandlePtr& app, const std::filesystem::path& korvane_folder,
                   const records::CuratorStatus& ended) {
  if (auto written = reviews::write_curator_status(korvane_folder, ended); !written)
    warn("Warning: failed to update curator status: " + written.error());
  // Comes after the write, so a listener that reloads the status on this event finds the ended
  // record whenever the write succeeded.
  emit_curator_status_changed(app, ended.status, ended.error, ended.session_id);
}

// Whether `owner` names this device (a record without an owner is anyone's).
bool owned_here(const std::optional<std::string>& owner) {
  if (!owner) return true;
  const auto device = local_device_id();
  // When this device's id is unknown, a record that names an owner counts as foreign, so it is
  // left alone rather than repaired by mistake.
  return device && *device == *owner;
}

}  // namespace

void emit_curator_status_changed(const platform::AppHandlePtr& app, std::string_view status,
                                 const std::optional<std::string>& error,
                                 const std::optional<std::string>& session_id) {
  // Without an app handle there is nobody to notify; status writes made by the callers are not
  // affected.
  if (!app) return;
  const records::ExtractionStatusEvent payload{std::string(status), error, session_id};
  emit_json_text_now(app, std::string(kCuratorStatusEvent), codec::to_compact(payload));
}

void mark_curator_run_failed(const platform::AppHandlePtr& app, const std::filesystem::path& korvane_folder,
                             const std::string& session_id, const records::CuratorStatus& status) {
  records::CuratorStatus ended = status;
  ended.status = records::kCuratorFailed;
  ended.completed_at = now_iso8601();
  ended.error = std::string(kCuratorRunWithoutSubmission);
  ended.session_id = session_id;
  // A failed run must not vouch for the sources: a fingerprint left here would be compared by the
  // staleness check as if this run had mapped them.
  ended.source_fingerprint.reset();
  write_run_end(app, korvane_folder, ended);
}

void mark_curator_run_complete(const platform::AppHandlePtr& app, const std::filesystem::path& korvane_folder,
                               const std::string& session_id, const records::CuratorStatus& status,
                               const std::optional<std::string>& fingerprint) {
  records::CuratorStatus ended = status;
  ended.status = records::kCuratorCompleted;
  ended.completed_at = now_iso8601();
  ended.error.reset();
  ended.session_id = session_id;
  ended.source_fingerprint = fingerprint;
  write_run_end(app, korvane_folder, ended);
}

bool mark_curator_failed_if_taxonomy_corrupt(const std::filesystem::path& root) {
  auto taxonomy = reviews::load_taxonomy(root);
  // A missing map loads as an empty optional, not as an error, so it also ends here with false.
  if (taxonomy) return false;
  const std::string now = now_iso8601();
  // No run took place, so the record starts empty and both times are equal. While the map stays
  // corrupt, each call writes it again with a new time.
  records::CuratorStatus failed;
  failed.status = records::kCuratorFailed;
  failed.started_at = now;
  failed.completed_at = now;
  failed.error = "taxonomy_corrupt: " + taxonomy.error();
  const auto korvane_folder = root / ".korvane";
  auto written = state::with_guarded_path(reviews::curator_status_path(korvane_folder),
                                          [&] { return reviews::write_curator_status(korvane_folder, failed); });
  if (!written) warn("Warning: failed to write curator corrupt-map status: " + written.error());
  return true;
}

records::CuratorStatus get_curator_status(state::AppState& state, const std::filesystem::path& root) {
  const auto korvane_folder = root / ".korvane";
  // The result is kept rather than returned as an error, so a failed lock still lets the status be
  // read. When taken, the lock is held to the end, which makes the load, the checks and the repair
  // one step for others using it.
  auto held = reviews::lock_curator_status(korvane_folder);
  records::CuratorStatus status = reviews::load_curator_status(korvane_folder);
  // Without the lock the status is only read: a repair could race the run's own monitor.
  if (!held || status.status != records::kCuratorRunning || !status.session_id) return status;
  // Another device's run: its agent lives in that device's korvane, not in ours.
  if (!owned_here(status.owner_device)) return status;
  {
    auto manager = state.pty_manager.lock();
    // A poisoned manager cannot tell whether the session lives, so the record stays as it is.
    if (manager.poisoned()) return status;
    if (manager->get_session(*status.session_id)) return status;
  }
  // Another window on this machine runs it: its monitor settles the record.
  if (state::agent_claimed_elsewhere(curator_claim_key(korvane_folder))) return status;
  // The agent had already delivered its map before the session vanished, so the run counts as
  // completed. The "running" record written at launch has no fingerprint, which is why one is
  // computed here; edits made since the launch then count as covered.
  if (status.submission_recorded) {
    status.status = records::kCuratorCompleted;
    status.error.reset();
    status.source_fingerprint = project_knowledge::project_source_fingerprint(root);
  } else {
    status.status = records::kCuratorFailed;
    status.error = std::string(kCuratorRunInterrupted);
  }
  status.completed_at = now_iso8601();
  // The caller gets the settled status even when this write fails; the file then still says
  // "running" and the next call tries the repair again.
  if (auto written = reviews::write_curator_status(korvane_folder, status); !written)
    warn("Warning: failed to update stale curator status: " + written.error());
  return status;
}

}  // namespace korvane::curator
