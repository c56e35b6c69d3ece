// The first task.md and state.json of a new task.
#include "pipeline/stage_pipeline/creation/new_task_parts.h"

#include "base/utf8.h"
#include "store/task_store/task_folder.h"
#include "base/yaml/yaml_emit.h"

namespace korvane::creation {
namespace {

// Line breaks a YAML reader would honour; in a front-matter value they would end the
// key's line and let the rest pose as further keys.
bool has_line_break(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_char(text, i);
    if (!decoded) {
      ++i;
      continue;
    }
    const char32_t c = decoded->code_point;
    if (c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    i += decoded->length;
  }
  return false;
}

class FrontmatterLines {
 public:
  Result<void> text(std::string key, std::string_view field, std::string_view value) {
    if (has_line_break(value)) {
      return fail("Invalid task " + std::string(field) + ": line breaks are not allowed");
    }
    fields_.add(std::move(key), yaml::OutNode::text(std::string(value)));
    return {};
  }
  Result<void> optional_text(std::string key, std::string_view field, const std::optional<std::string>& value) {
    if (!value) return {};
    return text(std::move(key), field, *value);
  }
  void raw(std::string key, std::string value) { fields_.add(std::move(key), yaml::OutNode::raw(std::move(value))); }

  std::string emit() && {
    auto root = yaml::OutNode::mapping();
    root.add("korvane", std::move(fields_));
    return yaml::emit_yaml(root);
  }

 private:
  yaml::OutNode fields_ = yaml::OutNode::mapping();
};

}  // namespace

Result<std::string> new_task_md(const NewTaskDocument& d) {
  FrontmatterLines lines;
  KORVANE_TRY(lines.text("id", "id", d.id));
  KORVANE_TRY(lines.text("type", "type", d.type));
  lines.raw("status", "active");
  lines.raw("stage", "scope");
  lines.raw("phase", "0");
  lines.raw("total_phases", "1");
  KORVANE_TRY(lines.text("priority", "priority", d.priority));
  KORVANE_TRY(lines.text("source", "source", d.source));
  KORVANE_TRY(lines.optional_text("source_system", "source system", d.source_system));
  KORVANE_TRY(lines.optional_text("source_id", "source id", d.source_id));
  KORVANE_TRY(lines.optional_text("source_url", "source url", d.source_url));
  KORVANE_TRY(lines.optional_text("follows_from", "follows-from id", d.follows_from));
  lines.raw("mode", "human-in-the-loop");
  for (const char* key : {"created_by", "assignee"}) {
    if (d.created_by) {
      KORVANE_TRY(lines.text(key, "creator handle", *d.created_by));
    } else {
      lines.raw(key, "null");
    }
  }
  // The title is the document's first heading: a line break would end it and move
  // the rest into the body. Checked after the fields, whose values a title may carry.
  if (has_line_break(d.title)) return fail("Invalid task title: line breaks are not allowed");
  std::string text = "---\n";
  text += std::move(lines).emit();
  text += "---\n\n# ";
  text += d.title;
  text += "\n\n## Story Brief\n\n";
  text += d.body;
  text += "\n";
  return text;
}

records::StateJson new_task_state(std::string_view task_id, std::string_view now) {
  records::StateJson state;
  state.id = task_id;
  state.status = "active";
  state.stage = "scope";
  state.phase = 0;
  state.total_phases = 1;
  state.created_at = now;
  state.updated_at = now;
  for (std::string_view stage : task_store::kStageOrder) task_store::stage_state_mut(state, stage);
  return state;
}

}  // namespace korvane::creation
