// validate_task_id.
#include "records/task_id/task_id.h"

#include <algorithm>
#include <string>

namespace korvane {

Result<void> validate_task_id(std::string_view id) {
  if (id.empty()) return fail("Task ID must not be empty");
  // Byte-wise is enough: every byte of a multi-byte character is outside the set.
  const bool allowed = std::all_of(id.begin(), id.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
  if (!allowed) return fail("Invalid task ID: " + std::string(id));
  return {};
}

}  // namespace korvane
