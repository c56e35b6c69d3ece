// Rewrites of task.md: whole-document writes, the locked read-modify-write and
// the front-matter fields.
#include "store/task_store/task_document_write.h"

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "records/front_matter/task_document.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"

namespace korvane::task_store {
namespace {

// A body edit of a task another desktop is working on would meet the owner's
// own edit at the next sync, and the conflict would hold back every later
// change of this checkout: refused as the state writes are, naming the owner.
Result<void> write_unlocked(const std::filesystem::path& task_folder, std::string_view text) {
  KORVANE_TRY(refuse_foreign_task(task_folder, task_folder.filename().string()));
  auto written = try_write_file_atomic(task_folder / kTaskDocumentName, text);
  if (!written) return fail("Failed to write task.md: " + io_error_text(written.error().error_number));
  return {};
}

// A front-matter change of the document as read; `strict` reports a document
// that cannot be read or parsed, otherwise it is left alone.
Result<bool> change_frontmatter(const std::filesystem::path& task_folder, bool strict,
                                const std::function<void(records::TaskFrontmatter&)>& change) {
  return update_task_document(task_folder, [&](const Result<std::string>& text) -> Result<std::optional<std::string>> {
    if (!text) {
      if (strict) return fail("Failed to read task.md: " + text.error());
      return std::nullopt;
    }
    auto document = records::parse_task_frontmatter(*text);
    if (!document) {
      if (strict) return fail(std::move(document).error());
      return std::nullopt;
    }
    change(document->frontmatter);
    return records::compose_task_document(document->frontmatter, document->separator, document->body, document->outer);
  });
}

}  // namespace

Result<void> write_task_document(const std::filesystem::path& task_folder, std::string_view text) {
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  return write_unlocked(task_folder, text);
}

Result<bool> update_task_document(const std::filesystem::path& task_folder, const TaskDocumentChange& change) {
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  const Result<std::string> current = read_text_file(task_folder / kTaskDocumentName);
  const auto next = KORVANE_TRY(change(current));
  if (!next) return false;
  KORVANE_TRY(write_unlocked(task_folder, *next));
  return true;
}

Result<void> write_task_frontmatter(const std::filesystem::path& task_folder, const records::TaskDocument& document) {
  return write_task_document(task_folder, records::compose_task_document(document.frontmatter, document.separator,
                                                                         document.body, document.outer));
}

Result<void> set_task_md_field(const std::filesystem::path& task_folder, std::string_view stage) {
  KORVANE_TRY(change_frontmatter(
      task_folder, true, [&](records::TaskFrontmatter& frontmatter) { frontmatter.stage = std::string(stage); }));
  return {};
}

Result<void> set_task_md_status(const std::filesystem::path& task_folder, std::string_view status) {
  KORVANE_TRY(change_frontmatter(
      task_folder, false, [&](records::TaskFrontmatter& frontmatter) { frontmatter.status = std::string(status); }));
  return {};
}

}  // namespace korvane::task_store
