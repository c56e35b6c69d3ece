// set_task_md_status: one front-matter field rewritten, the body kept byte for byte.
#include "commands/tasks/closing/task_md_status/task_md_status.h"

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "records/front_matter/task_document.h"
#include "task_store/task_document_write.h"

namespace korvane::commands::tasks {

Result<void> set_task_md_status(const std::filesystem::path& task_folder, std::string_view status) {
  auto text = read_text_file(task_folder / "task.md");
  if (!text) return {};
  auto document = records::parse_task_frontmatter(*text);
  if (!document) return {};
  document->frontmatter.status = std::string(status);
  const std::string_view whole = *text;
  const std::string_view trimmed = trim_white_space(whole);
  const std::string_view content = whole.substr(static_cast<std::size_t>(trimmed.data() - whole.data()));
  std::size_t close = content.size() >= 3 ? content.find("\n---", 3) : std::string_view::npos;
  if (close == std::string_view::npos) return fail("task.md missing closing --- delimiter");
  // The rest starts with the line break that ended the closing line, so none
  // is added here: each rewrite would otherwise grow the gap by one line.
  std::string_view rest = content.substr(close + 4);
  return task_store::write_task_document(task_folder, records::compose_task_document(document->frontmatter, "", rest));
}

}  // namespace korvane::commands::tasks
