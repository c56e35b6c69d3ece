// Task ids: "task-" + slug + "-" + 12 characters of a fresh lower-case ULID.
#pragma once

#include <string>
#include <string_view>

namespace korvane::stage_pipeline {

// The suffix is the ULID's 8 time characters and its last 4 random ones.
std::string new_task_id(std::string_view slug);

// The same from a given 26-character ULID text.
std::string task_id_from_ulid(std::string_view slug, std::string_view ulid);

}  // namespace korvane::stage_pipeline
