// The owner's name is read from the full state record only once the task is
// known to be foreign, so an owned task costs one small probe, as a write does.
#include "store/task_store/foreign_task.h"

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "platform/process_values/process_values.h"
#include "records/task_state/ownership_probe.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

// The owner's display name as recorded, or none when the record is unreadable,
// has no owner or a blank name.
std::optional<std::string> recorded_owner_name(std::string_view state_text) {
  auto state = records::deserialize_state_json(state_text);
  if (!state || !state->owner_builder) return std::nullopt;
  std::string name(trim_white_space(sanitize_utf8(state->owner_builder->display_name)));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::string foreign_task_refusal(std::string_view task_id, const std::optional<std::string>& owner_name) {
  const std::string where = owner_name ? *owner_name + "'s machine" : std::string("another machine");
  return std::string(records::kActiveInAnotherDesktop) + ": " + std::string(task_id) + " is active on " + where +
         " and is read-only here";
}

Result<void> refuse_foreign_task_as(const fs::path& task_folder, std::string_view task_id,
                                    std::optional<std::string_view> local_device_id) {
  auto text = read_text_file(task_folder / kStateFileName);
  if (!text) return {};
  if (records::check_task_device_ownership(std::string_view(*text), local_device_id)) return {};
  return fail(foreign_task_refusal(task_id, recorded_owner_name(*text)));
}

Result<void> refuse_foreign_task(const fs::path& task_folder, std::string_view task_id) {
  const std::optional<std::string> device_id = local_device_id();
  std::optional<std::string_view> id;
  if (device_id) id = *device_id;
  return refuse_foreign_task_as(task_folder, task_id, id);
}

Result<fs::path> task_folder_to_change(state::AppState& state, std::string_view task_id) {
  auto folder = KORVANE_TRY(existing_task_folder(state, task_id));
  KORVANE_TRY(refuse_foreign_task(folder, task_id));
  return folder;
}

}  // namespace korvane::task_store
