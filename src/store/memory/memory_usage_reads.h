// The newest reads of the memory usage log, for the memory view's "recently
// read" list: both log generations read as they are, no lock taken.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "store/memory/memory_usage_log.h"

namespace korvane::memory {

// The records of usage.log.jsonl.1 and usage.log.jsonl, newest timestamp first
// (compared as text; equal ones keep file order), at most `limit` of them. The
// error of read_usage_records as it stands.
Result<std::vector<UsageRecord>> get_recent_memory_reads(const std::filesystem::path& root, std::size_t limit);

}  // namespace korvane::memory
