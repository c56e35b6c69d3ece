// Reading and writing the task front matter through the YAML record source and writer.
#include "records/front_matter/task_frontmatter.h"

#include "records/yaml_record/yaml_record.h"

namespace korvane::records {

Result<FrontmatterWrapper> parse_task_frontmatter_yaml(std::string_view header) {
  auto wrapper = from_yaml<FrontmatterWrapper>(header);
  if (!wrapper) return fail(yaml_error_text(wrapper.error()));
  return std::move(*wrapper);
}

std::string serialize_frontmatter_wrapper(const FrontmatterWrapper& wrapper) { return to_yaml(wrapper); }

}  // namespace korvane::records
