// Grooming changes of one backlog item, applied under the item's lock.
#include "pipeline/backlog/backlog_item_update.h"

#include <algorithm>
#include <utility>

#include "pipeline/backlog/backlog_store.h"
#include "base/time_text.h"
#include "base/utf8.h"

namespace korvane::backlog {
namespace {

constexpr std::size_t kKeptGroomingEvents = 10;

// A change of kind keep matches neither test, so the field stays as loaded. The change is taken by
// value so that its text can be moved into the field while the caller's const changes stay intact.
void apply(FieldChange<std::string> change, std::optional<std::string>& field) {
  if (change.kind == FieldChange<std::string>::Kind::set) field = std::move(change.value);
  if (change.kind == FieldChange<std::string>::Kind::clear) field.reset();
}

// Blank entries and the item's own id are dropped before the id check, so neither can fail the
// update; the first malformed id after that ends it. Order of first appearance is kept: for own id
// "bli-a-1", the entries " bli-b-2 ", "", "bli-a-1", "bli-b-2" give just "bli-b-2". Only the form
// is checked, not whether such an item exists.
Result<std::vector<std::string>> checked_dependencies(const std::vector<std::string>& given, std::string_view own_id) {
  std::vector<std::string> kept;
  for (const auto& entry : given) {
    std::string id(trim_white_space(entry));
    if (id.empty() || id == own_id) continue;
    KORVANE_TRY(validate_backlog_item_id(id));
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(std::move(id));
  }
  return kept;
}

}  // namespace

Result<BacklogItem> apply_backlog_item_update(const std::filesystem::path& folder, std::string_view id,
                                              const BacklogItemChanges& changes) {
  // A refused size or dependency returns from this lambda after earlier fields were already
  // changed. That is harmless because they were changed on the loaded copy, which is stored only
  // when the lambda succeeds.
  return update_backlog_item_checked(folder, id, [&](BacklogItem& item) -> Result<void> {
    if (changes.title) item.title = *changes.title;
    if (changes.type) item.type = *changes.type;
    apply(changes.epic, item.epic);
    apply(changes.module, item.module);
    // Worked on as a copy because the parsed form, trimmed and lower-cased, replaces the given
    // text. Only a set value is parsed; a cleared one carries an empty string, which the parser
    // would refuse.
    FieldChange<std::string> size = changes.size;
    if (size.kind == FieldChange<std::string>::Kind::set) size.value = KORVANE_TRY(parse_backlog_size(size.value));
    apply(std::move(size), item.size);
    apply(changes.duplicate_of, item.duplicate_of);
    if (changes.labels) item.labels = *changes.labels;
    if (changes.raw_text) item.raw_text = *changes.raw_text;
    if (changes.depends_on) item.depends_on = KORVANE_TRY(checked_dependencies(*changes.depends_on, item.id));
    return {};
  });
}

void append_grooming_event(BacklogItem& item, GroomingEvent event) {
  item.events.push_back(std::move(event));
  // New events go to the back, so the surplus is cut from the front: with 11 events the first one
  // goes. The size test must come first, since end() minus 10 would point before the start of a
  // shorter list.
  if (item.events.size() > kKeptGroomingEvents)
    item.events.erase(item.events.begin(), item.events.end() - kKeptGroomingEvents);
}

Result<BacklogItem> mark_grooming_completed(const std::filesystem::path& folder, std::string_view id,
                                            std::string_view summary) {
  return update_backlog_item(folder, id, [&](BacklogItem& item) {
    // Read once so that groomed_at and the event carry the same timestamp.
    const std::string now = now_iso8601();
    item.grooming_status = "completed";
    item.groomed_at = now;
    item.grooming_error.reset();
    append_grooming_event(item, GroomingEvent{"grooming_completed", now, std::string(summary), std::nullopt});
  });
}

Result<BacklogItem> mark_grooming_failed(const std::filesystem::path& folder, std::string_view id,
                                         std::string_view error_text) {
  return update_backlog_item(folder, id, [&](BacklogItem& item) {
    item.grooming_status = "failed";
    item.grooming_error = std::string(error_text);
    append_grooming_event(item, GroomingEvent{"grooming_failed", now_iso8601(), std::nullopt, std::string(error_text)});
  });
}

}  // namespace korvane::backlog
