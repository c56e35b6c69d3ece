// Task ids from a slug and a fresh ULID.
#include "pipeline/stage_pipeline/task_list/new_task_id.h"

#include "base/ids.h"

namespace korvane::stage_pipeline {

std::string task_id_from_ulid(std::string_view slug, std::string_view ulid) {
  std::string id = "task-";
  id += slug;
  id += '-';
  id += ulid.substr(0, 8);
  if (ulid.size() >= 4) id += ulid.substr(ulid.size() - 4);
  return id;
}

std::string new_task_id(std::string_view slug) { return task_id_from_ulid(slug, new_ulid_lower()); }

}  // namespace korvane::stage_pipeline
