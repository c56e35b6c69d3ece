// The status.json of each extraction run under .korvane: project-profile,
// ops-rules and design-system. Reading never fails (a missing, unreadable,
// malformed or linked file is "not_started"); writing replaces the file whole
// through a temporary file of its own, so a reader never sees half a record;
// every read-modify-write holds the file's keyed lock (threads and processes).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/extraction/extraction_status.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::extraction_runs {

inline constexpr std::string_view kProfileFolder = "project-profile";
inline constexpr std::string_view kOpsRulesFolder = "ops-rules";
inline constexpr std::string_view kDesignFolder = "design-system";

records::ProfileExtractionStatus read_profile_status(const std::filesystem::path& korvane);
// "Failed to create project-profile dir: {}", "Failed to write project-profile status.json: {}".
Result<void> write_profile_status(const std::filesystem::path& korvane, const records::ProfileExtractionStatus& status);

records::OpsRulesStatus read_ops_rules_status(const std::filesystem::path& korvane);
// "Failed to create ops-rules dir: {}", "Failed to write ops-rules status.json: {}".
Result<void> write_ops_rules_status(const std::filesystem::path& korvane, const records::OpsRulesStatus& status);

records::ExtractionStatus read_design_extraction_status(const std::filesystem::path& korvane);
// The design-system folder is the scaffolding's: it is never created here, and
// without it the write fails "Failed to write extraction status.json: {}".
Result<void> write_design_extraction_status(const std::filesystem::path& korvane,
                                            const records::ExtractionStatus& status);

// The keyed lock of `<korvane>/<folder>/status.json`.
Result<state::KeyedFileLock> lock_status_file(const std::filesystem::path& korvane, std::string_view folder);

}  // namespace korvane::extraction_runs
