// Reading task.md into its parts and writing it back.
#include "records/front_matter/task_document.h"

#include "base/utf8.h"
#include "records/front_matter/front_matter_document.h"

namespace korvane::records {

// Turns task.md text into a TaskDocument and back. Parsing cuts the text, reads the header as
// YAML, takes the title from the body and copies the parts. Rewriting parses first, compares the
// front matter, and composes a new text when it differs.
std::optional<std::string_view> task_title_line(std::string_view body) {
  for (;;) {
    const auto end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 2 && line[0] == '#' && (line[1] == ' ' || line[1] == '\t')) return line;
    if (end == std::string_view::npos) return std::nullopt;
    body.remove_prefix(end + 1);
  }
}

std::string task_title(std::string_view body) {
  const auto line = task_title_line(body);
  // The substr is in range because task_title_line returns just lines of two bytes or more.
  return line ? std::string(trim_white_space(sanitize_utf8(line->substr(2)))) : std::string();
}

Result<TaskDocument> parse_task_frontmatter(std::string_view text) {
  const TaskDocumentParts parts = KORVANE_TRY(split_task_document(text));
  auto wrapper = parse_task_frontmatter_yaml(parts.header);
  if (!wrapper) return fail("Failed to parse frontmatter YAML: " + wrapper.error());
  TaskDocument document;
  document.frontmatter = std::move(wrapper->korvane);
  document.outer = std::move(wrapper->unknown);
  document.title = task_title(parts.body);
  // The parts are views into `text`, so they are copied here to let the document outlive it.
  document.body.assign(parts.body);
  document.separator.assign(parts.separator);
  return document;
}

std::string compose_task_document(const TaskFrontmatter& frontmatter, std::string_view separator, std::string_view body,
                                  const codec::UnknownMembers& outer) {
  std::string out = "---\n";
  out += serialize_frontmatter_wrapper(FrontmatterWrapper{frontmatter, outer});
  // The serialized header ends with a line break, which puts these hyphens at a line start where
  // split_frontmatter finds them. No break is added after them, as the separator brings its own.
  out += "---";
  out += separator;
  out += body;
  return out;
}

Result<std::string> rewrite_task_frontmatter(std::string_view text, const TaskFrontmatter& updated) {
  const TaskDocument document = KORVANE_TRY(parse_task_frontmatter(text));
  // Composing writes the header anew from its fields, so returning the input is what preserves its
  // YAML layout and any leading white space.
  if (document.frontmatter == updated) return std::string(text);
  return compose_task_document(updated, document.separator, document.body, document.outer);
}

}  // namespace korvane::records
