// Rewrites of task.md: whole-document writes and the front-matter fields.
#include "task_store/task_document_write.h"

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "records/front_matter/task_document.h"

namespace korvane::task_store {

// Every write of task.md here ends in one atomic replacement of the whole file. The two field
// setters read the document, parse its front matter, change a single value and compose it again
// with the separator and body the parser returned. They differ in what an unusable document means
// to the caller.
Result<void> write_task_document(const std::filesystem::path& task_folder, std::string_view text) {
  auto written = try_write_file_atomic(task_folder / kTaskDocumentName, text);
  if (!written) return fail("Failed to write task.md: " + io_error_text(written.error().error_number));
  return {};
}

Result<void> write_task_frontmatter(const std::filesystem::path& task_folder,
                                    const records::TaskDocument& document) {
  return write_task_document(
      task_folder, records::compose_task_document(document.frontmatter, document.separator, document.body));
}

Result<void> set_task_md_field(const std::filesystem::path& task_folder, std::string_view stage) {
  auto text = read_text_file(task_folder / kTaskDocumentName);
  if (!text) return fail("Failed to read task.md: " + text.error());
  // A parse error returns from here, before anything is written, so a malformed document stays as
  // it was.
  auto document = KORVANE_TRY(records::parse_task_frontmatter(*text));
  document.frontmatter.stage = std::string(stage);
  return write_task_frontmatter(task_folder, document);
}

// A task.md that cannot be read or parsed counts as success and is left alone; only a failed write
// is reported.
Result<void> set_task_md_status(const std::filesystem::path& task_folder, std::string_view status) {
  auto text = read_text_file(task_folder / kTaskDocumentName);
  if (!text) return {};
  auto document = records::parse_task_frontmatter(*text);
  if (!document) return {};
  document->frontmatter.status = std::string(status);
  return write_task_frontmatter(task_folder, *document);
}

}  // namespace korvane::task_store
