// The one road by which every sync outcome reaches the checkout's sync log, with one log
// event for each outcome worth telling.
#pragma once

#include <filesystem>
#include <string_view>

#include "records/sync/sync_outcome.h"

namespace korvane::sync {

// The outcome's snake_case name, used only in log events ("already_up_to_date", …).
std::string_view sync_outcome_kind_name(const records::SyncOutcome& outcome);

// Appends the outcome to the sync log of `project_folder` (the `.korvane` folder), keeping
// the newest 50. Never fails towards its caller: a write that fails is logged as a warning,
// and the outcome's own event follows either way.
void record_sync_outcome(const std::filesystem::path& project_folder, const records::SyncOutcome& outcome);

}  // namespace korvane::sync
