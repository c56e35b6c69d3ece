// The steps the builder verifies by hand before the current phase is approved,
// recorded as a manual_tests event of the phase stored in state.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::stage_pipeline {

// Appends {"type": "manual_tests", timestamp, phase, phase_title, items} under the
// task's lock (updated_at moves with it); the phase is the stored one, returned.
Result<std::uint32_t> record_manual_tests(const std::filesystem::path& task_folder, const std::string& phase_title,
                                          const nlohmann::json& items);

}  // namespace korvane::stage_pipeline
