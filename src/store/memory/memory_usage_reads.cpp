// get_recent_memory_reads.
#include "store/memory/memory_usage_reads.h"

#include <algorithm>

namespace korvane::memory {

Result<std::vector<UsageRecord>> get_recent_memory_reads(const std::filesystem::path& root, std::size_t limit) {
  std::vector<UsageRecord> records = KORVANE_TRY(read_usage_records(root));
  // Every writer uses one fixed-width UTC layout, so the text order is the time order.
  std::stable_sort(records.begin(), records.end(),
                   [](const UsageRecord& a, const UsageRecord& b) { return a.timestamp > b.timestamp; });
  if (records.size() > limit) records.resize(limit);
  return records;
}

}  // namespace korvane::memory
