// The backlog commands: each decodes its arguments, checks the item id before
// the project is looked up, works through the item store (whose per-file lock
// every rewrite takes) and, after a change, asks for the backlog commit and
// tells the front end. Grooming is queued through the grooming entry point.
#include "commands/backlog/backlog_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_commit.h"
#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_item_update.h"
#include "pipeline/backlog/backlog_store.h"
#include "base/io_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "commands/backlog/backlog_promotion.h"
#include "commands/backlog/backlog_write_error.h"
#include "commands/reply/command_area_table.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

// Serves the front end's requests on backlog items, from listing to promotion, through one table
// of names and handlers. A handler returns at its first failing step, so commit requests, change
// events and grooming follow only a change the store accepted. The handlers share no state of
// their own: the item files hold everything, and the event tells the front end that they changed.
// Promotion is handed over whole to its own function.
constexpr std::size_t kTitleChars = 80;

std::string item_json(const backlog::BacklogItem& item) { return codec::to_compact(item); }

void emit_backlog_changed(const platform::AppHandlePtr& app) {
  emit_to_frontend(app, "korvane:backlog-changed", nullptr);
}

void track_backlog_used(state::AppState& state, std::string_view action, std::string_view item_id) {
  telemetry::track(state, "backlog.used", {{"action", action}, {"item_id", item_id}});
}

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// The first line that is not blank, trimmed and cut to its first 80 characters.
std::string title_of(std::string_view text) {
  // Leading blank lines are skipped: "\n  Fix login \nmore" gives an empty first line, then
  // returns "Fix login". A last line without a newline is taken whole, and the text is then set
  // empty to end the loop.
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim_white_space(text.substr(0, end));
    if (!line.empty()) return std::string(truncate_chars(line, kTitleChars));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  // Reached only when every line is blank, which create_item has already refused.
  return {};
}

Result<std::string> list_items(const AreaCall& call) {
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  return codec::to_compact(backlog::list_backlog_items(folder));
}

Result<std::string> read_item(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("itemId"));
  KORVANE_TRY(backlog::validate_backlog_item_id(id));
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  return item_json(KORVANE_TRY(backlog::load_backlog_item(folder, id)));
}

Result<std::string> create_item(const AreaCall& call) {
  const auto raw_text = KORVANE_TRY(call.arg<std::string>("rawText"));
  // Checked before the folder is made, so a refused text leaves nothing on disk.
  if (blank(raw_text)) return fail("Cannot create a backlog item from empty text");
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  std::error_code error;
  // A folder that already exists is no error here, so the first item and later ones take the same
  // path.
  fs::create_directories(folder, error);
  if (error) return fail("Failed to create backlog directory: " + io_error_text(error));

  backlog::BacklogItem item;
  item.raw_text = raw_text;
  item.title = title_of(raw_text);
  item.type = "task";
  item.grooming_status = "pending";
  item.created_at = now_iso8601();
  // No id was set above. The lines below read item.id, so they have to stay after this call.
  KORVANE_TRY(backlog::create_backlog_item_file(folder, raw_text, item, "Failed to write backlog item: "));

  backlog::request_backlog_commit(call.state, "create " + item.id);
  track_backlog_used(call.state, "created", item.id);
  emit_backlog_changed(call.app);
  // Queued only once the item file exists, since grooming is given nothing but the id.
  backlog::enqueue_grooming(call.app, item.id);
  auto stored = backlog::load_backlog_item(folder, item.id);
  // The stored item is preferred because the file may have moved on since it was written. If it
  // cannot be read, the item in memory is answered, so a create that succeeded is not reported as
  // failed.
  return item_json(stored ? *stored : item);
}

template <class T>
backlog::FieldChange<T> set_when_given(std::optional<T> value) {
  // An absent argument becomes a default FieldChange and a present one a set_to, so an epic of
  // "billing" becomes set_to("billing"). No third kind of change is built here.
  return value ? backlog::FieldChange<T>::set_to(std::move(*value)) : backlog::FieldChange<T>{};
}

Result<std::string> update_item(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("itemId"));
  // All the arguments are decoded before the id is checked, so one that cannot be decoded is
  // reported ahead of a bad id.
  backlog::BacklogItemChanges changes;
  changes.title = KORVANE_TRY(call.arg<std::optional<std::string>>("title"));
  changes.type = KORVANE_TRY(call.arg<std::optional<std::string>>("itemType"));
  changes.epic = set_when_given(KORVANE_TRY(call.arg<std::optional<std::string>>("epic")));
  changes.module = set_when_given(KORVANE_TRY(call.arg<std::optional<std::string>>("module")));
  changes.size = set_when_given(KORVANE_TRY(call.arg<std::optional<std::string>>("size")));
  changes.labels = KORVANE_TRY(call.arg<std::optional<std::vector<std::string>>>("labels"));
  changes.duplicate_of = set_when_given(KORVANE_TRY(call.arg<std::optional<std::string>>("duplicateOf")));
  changes.raw_text = KORVANE_TRY(call.arg<std::optional<std::string>>("rawText"));
  changes.depends_on = KORVANE_TRY(call.arg<std::optional<std::vector<std::string>>>("dependsOn"));

  KORVANE_TRY(backlog::validate_backlog_item_id(id));
  // Only a raw text that was given is tested; leaving it out is a valid update of other fields.
  if (changes.raw_text && blank(*changes.raw_text)) return fail("Raw text cannot be empty");
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  const auto updated = KORVANE_TRY(backlog::apply_backlog_item_update(folder, id, changes));
  backlog::request_backlog_commit(call.state, "update " + id);
  emit_backlog_changed(call.app);
  return item_json(updated);
}

Result<std::string> delete_item(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("itemId"));
  KORVANE_TRY(backlog::validate_backlog_item_id(id));
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  // A failed removal returns here, before a commit is requested or the front end is told.
  KORVANE_TRY(backlog::remove_backlog_item(folder, id));
  backlog::request_backlog_commit(call.state, "delete " + id);
  emit_backlog_changed(call.app);
  return std::string(kNullAnswer);
}

Result<std::string> regroom_item(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("itemId"));
  KORVANE_TRY(backlog::validate_backlog_item_id(id));
  const fs::path folder = KORVANE_TRY(backlog::backlog_dir(call.state));
  // The callback edits the item within the store's own rewrite. The old error is cleared together
  // with the status, so a pending item does not still show why its last grooming failed.
  auto reset = backlog::update_backlog_item(folder, id, [](backlog::BacklogItem& item) {
    item.grooming_status = "pending";
    item.grooming_error.reset();
  });
  // A store error "Failed to write backlog item X: disk full" comes out as "Failed to reset
  // backlog item for re-groom: disk full"; errors without that prefix pass through as they are.
  if (!reset) return fail(reworded_write_error(reset.error(), id, "Failed to reset backlog item for re-groom: "));
  track_backlog_used(call.state, "groomed", id);
  emit_backlog_changed(call.app);
  backlog::enqueue_grooming(call.app, id);
  // Read from the file again after queueing, so the answer is the item as stored at that moment.
  return item_json(KORVANE_TRY(backlog::load_backlog_item(folder, id)));
}

Result<std::string> promote_item(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("itemId"));
  const auto override_text = KORVANE_TRY(call.arg<std::optional<std::string>>("baseBranchOverride"));
  // The id check, the commit requests, the telemetry and the change event all happen inside this
  // call, so none is repeated here.
  const auto task = KORVANE_TRY(promote_backlog_item(call.app, call.state, id, override_text));
  return codec::to_compact(task);
}

constexpr AreaCommand kBacklog[] = {
    {"list_backlog_items", list_items},     {"read_backlog_item", read_item},
    {"create_backlog_item", create_item},   {"update_backlog_item", update_item},
    {"delete_backlog_item", delete_item},   {"regroom_backlog_item", regroom_item},
    {"promote_backlog_item", promote_item},
};

}  // namespace

bool dispatch_backlog_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kBacklog);
}

}  // namespace korvane::commands
