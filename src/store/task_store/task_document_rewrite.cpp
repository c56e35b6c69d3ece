// The ownership check runs here, before task.md, so a refused task never ends
// up with a new document and its old state.
#include "store/task_store/task_document_rewrite.h"

#include "base/read_text_file.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"

namespace korvane::task_store {

Result<records::TaskDocument> read_task_document(const std::filesystem::path& task_folder) {
  auto text = read_text_file(task_folder / task_store::kTaskDocumentName);
  if (!text) return fail("Failed to read task.md: " + text.error());
  return records::parse_task_frontmatter(*text);
}

Result<void> rewrite_task_document(const std::filesystem::path& task_folder,
                                   const records::TaskFrontmatter& frontmatter, std::string_view body) {
  KORVANE_TRY(task_store::check_task_device_ownership(task_folder));
  return task_store::write_task_document(task_folder, records::compose_task_document(frontmatter, "\n\n", body));
}

}  // namespace korvane::task_store
