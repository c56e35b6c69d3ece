// The curator status changes other than a run's start: a run's end (complete
// or failed, with the korvane:curator-status-changed event), the failed status
// of a corrupt map, and the repair of a "running" status whose session is gone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "records/review/curator_status.h"

namespace korvane::state {
class AppState;
}

namespace korvane::curator {

inline constexpr std::string_view kCuratorStatusEvent = "korvane:curator-status-changed";
inline constexpr std::string_view kCuratorRunWithoutSubmission = "Curator run ended without a taxonomy submission";
inline constexpr std::string_view kCuratorRunInterrupted = "Curator run was interrupted";

// {"status", "error" (left out when none), "sessionId" (left out when none)}; a failed emit is ignored.
void emit_curator_status_changed(const platform::AppHandlePtr& app, std::string_view status,
                                 const std::optional<std::string>& error, const std::optional<std::string>& session_id);

// A run's end from the status last loaded: "failed" with the no-submission
// error and no fingerprint, or "completed" with the launch's fingerprint; the
// start time, submission and merge summary kept. The write's failure is only
// logged ("Warning: failed to update curator status: {}"); the event goes out either way.
void mark_curator_run_failed(const platform::AppHandlePtr& app, const std::filesystem::path& korvane_folder,
                             const std::string& session_id, const records::CuratorStatus& status);
void mark_curator_run_complete(const platform::AppHandlePtr& app, const std::filesystem::path& korvane_folder,
                               const std::string& session_id, const records::CuratorStatus& status,
                               const std::optional<std::string>& fingerprint);

// True, after writing status "failed" with "taxonomy_corrupt: {load error}",
// when taxonomy.json exists and does not read; false (nothing written) otherwise.
bool mark_curator_failed_if_taxonomy_corrupt(const std::filesystem::path& root);

// The status of the project at `root`. A "running" status of this device whose
// session the terminal manager no longer holds is settled first and written
// back: "completed" with the fingerprint of now when the agent had submitted,
// else "failed" with "Curator run was interrupted". No event.
records::CuratorStatus get_curator_status(state::AppState& state, const std::filesystem::path& root);

}  // namespace korvane::curator
