// The backlog item record's YAML forms, through its one field table.
#include "pipeline/backlog/backlog_item.h"

#include "records/yaml_record/yaml_record.h"

namespace korvane::backlog {

std::string backlog_item_yaml_string(const BacklogItem& item) { return records::to_yaml(item); }

Result<BacklogItem> backlog_item_from_yaml(std::string_view text) {
  auto item = records::from_yaml<BacklogItem>(text);
  if (!item) return fail(records::yaml_error_text(item.error()));
  return std::move(*item);
}

}  // namespace korvane::backlog
