// The task id rule: ids name folders and branches, so they hold only a-z, 0-9 and '-'.
#pragma once

#include <string_view>

#include "base/result.h"

namespace korvane {

// "Task ID must not be empty" for an empty id; "Invalid task ID: {id}" (the id
// unchanged) when any character is outside a-z, 0-9 and '-'.
Result<void> validate_task_id(std::string_view id);

}  // namespace korvane
