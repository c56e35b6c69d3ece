// Rewrites of task.md: whole-document writes and the stage field.
#include "task_store/task_document_write.h"

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "records/front_matter/task_document.h"

namespace korvane::task_store {
namespace {

// Where the opening "---" starts; the parser accepted only white space before it.
std::size_t opening_delimiter(std::string_view text) { return text.find("---"); }

}  // namespace

Result<void> write_task_document(const std::filesystem::path& task_folder, std::string_view text) {
  auto written = try_write_file_atomic(task_folder / kTaskDocumentName, text);
  if (!written) return fail("Failed to write task.md: " + io_error_text(written.error().error_number));
  return {};
}

Result<void> set_task_md_field(const std::filesystem::path& task_folder, std::string_view stage) {
  auto text = read_text_file(task_folder / kTaskDocumentName);
  if (!text) return fail("Failed to read task.md: " + text.error());
  auto document = KORVANE_TRY(records::parse_task_frontmatter(*text));
  document.frontmatter.stage = std::string(stage);

  const std::string_view whole = *text;
  const std::size_t after_opening = opening_delimiter(whole) + 3;
  const std::size_t closing = whole.find("\n---", after_opening);
  if (closing == std::string_view::npos) return fail("task.md missing closing --- delimiter");
  // The kept text starts with the closing line's own line break, so nothing is
  // added between the delimiter and the body on each rewrite.
  const std::string_view rest = whole.substr(closing + 4);
  return write_task_document(task_folder,
                             records::compose_task_document(document.frontmatter, "", rest));
}

}  // namespace korvane::task_store
