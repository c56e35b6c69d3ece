// The backlog item that stands for a task sent back to the backlog: its
// source item reopened for promotion, or a new item made from its document.
#include "pipeline/backlog/backlog_from_task.h"

#include <system_error>

#include "pipeline/backlog/backlog_store.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "records/front_matter/task_document.h"

namespace korvane::backlog {
namespace {

constexpr std::size_t kTaskTitleChars = 80;

// The item the task was promoted from, when it is still in the backlog.
std::optional<std::string> existing_source_item(const std::filesystem::path& folder,
                                                const std::optional<std::string>& source_id) {
  if (!source_id) return std::nullopt;
  const std::string id(trim_white_space(*source_id));
  if (id.empty() || !validate_backlog_item_id(id)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(folder / (id + ".md"), error)) return std::nullopt;
  return id;
}

}  // namespace

Result<std::string> synthesize_backlog_item_from_task(state::AppState& state, const std::filesystem::path& task_folder,
                                                      std::string_view task_id) {
  const std::filesystem::path folder = KORVANE_TRY(backlog_dir(state));
  auto text = read_text_file(task_folder / "task.md");
  if (!text) return fail("Failed to read task.md: " + text.error());
  const records::TaskDocument document = KORVANE_TRY(records::parse_task_frontmatter(*text));

  if (auto source = existing_source_item(folder, document.frontmatter.source_id)) {
    KORVANE_TRY(update_backlog_item(folder, *source, [](BacklogItem& item) { item.promoted_task_id.reset(); }));
    return *source;
  }

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Failed to create backlog directory: " + io_error_text(error.value()));
  const std::string heading(trim_white_space(document.title));
  const std::string title = heading.empty() ? std::string(trim_white_space(task_id)) : heading;
  if (title.empty()) return fail("Backlog item title cannot be empty");
  const std::string body(trim_white_space(document.body));
  const std::string now = now_iso8601();
  BacklogItem item;
  item.title = std::string(truncate_chars(title, kTaskTitleChars));
  item.raw_text = body.empty() ? title : body;
  item.type = "task";
  item.grooming_status = "completed";
  item.created_at = now;
  item.groomed_at = now;
  return create_backlog_item_file(folder, title, item, "Failed to write synthesized backlog item: ");
}

}  // namespace korvane::backlog
