// state.json: reading with the stage-map normalisation, the ownership-checked
// atomic write, and the per-task read-modify-write lock.
#include "store/task_store/state_file.h"

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "platform/process_values/process_values.h"
#include "records/task_state/ownership_probe.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/task_folder.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

// The view borrows the string, so the caller must keep `id` alive while the view is in use.
std::optional<std::string_view> device_id_view(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  return std::string_view(*id);
}

// An unreadable state.json is passed on as no text, not as an error; the records check decides
// what that means.
Result<void> check_ownership_as(const fs::path& task_folder, std::optional<std::string_view> local_device_id) {
  auto existing = read_text_file(task_folder / kStateFileName);
  std::optional<std::string_view> existing_text;
  if (existing) existing_text = *existing;
  return records::check_task_device_ownership(existing_text, local_device_id);
}

// Takes no lock itself: the caller must hold it, so that the file whose owner is checked is the
// one being replaced.
Result<void> write_unlocked(const fs::path& task_folder, const records::StateJson& state,
                            std::optional<std::string_view> local_device_id) {
  const fs::path target = task_folder / kStateFileName;
  KORVANE_TRY(check_ownership_as(task_folder, local_device_id));

  const std::string text = records::serialize_state_json(state);
  auto written = try_write_file_atomic(target, text);
  if (!written) {
    const auto& failure = written.error();
    // Only a failed rename has its own text; a failure at any other step is reported as one of the
    // temporary file.
    if (failure.step == FileStep::rename) {
      return fail("Failed to rename state.json into place: " + io_error_text(failure.error_number));
    }
    return fail("Failed to write state.json temp file: " + io_error_text(failure.error_number));
  }
  return {};
}

}  // namespace

void fill_missing_stage_map(records::StateJson& state) {
  // An existing map is left alone, even if it lacks some stages.
  if (state.stages) return;
  // The position of the current stage splits the order. At index 2, stages 0 and 1 become approved
  // or skipped, stage 2 is derived from the events, and the later ones are not_started. A negative
  // index makes all of them not_started.
  const int current = stage_index(state.stage);
  const auto skipped = collect_skipped_stages(state.events);
  codec::Map<records::StageState> stages;
  for (std::size_t i = 0; i < kStageOrder.size(); ++i) {
    const std::string_view name = kStageOrder[i];
    records::StageState entry;
    const int index = static_cast<int>(i);
    if (current < 0 || index > current) {
      entry.status = records::StageStatus::not_started;
    } else if (index < current) {
      bool was_skipped = false;
      for (const auto& s : skipped) was_skipped = was_skipped || s == name;
      entry.status = was_skipped ? records::StageStatus::skipped : records::StageStatus::approved;
    } else {
      // The mode is kept in task.md, which is not read here, so "manual" is assumed. load_task_as
      // derives the current stage again with the real mode.
      entry.status = derive_stage_status(state, name, "manual");
    }
    // Only approved stages take a date, and one without a stored approval keeps approved_at unset.
    if (entry.status == records::StageStatus::approved && state.stage_approvals) {
      if (auto at = state.stage_approvals->find(name); at != state.stage_approvals->end()) {
        entry.approved_at = at->second;
      }
    }
    stages.emplace(std::string(name), std::move(entry));
  }
  // Set after the loop, so each derivation above sees the state still without a map, not a
  // half-filled one.
  state.stages = std::move(stages);
}

Result<records::StateJson> read_state_json_as_stored(const fs::path& task_folder) {
  auto text = read_text_file(task_folder / kStateFileName);
  if (!text) return fail("Failed to read state.json: " + text.error());
  auto state = records::deserialize_state_json(*text);
  if (!state) return fail("Failed to parse state.json: " + state.error().text());
  return std::move(*state);
}

Result<records::StateJson> read_state_json(const fs::path& task_folder) {
  auto state = KORVANE_TRY(read_state_json_as_stored(task_folder));
  fill_missing_stage_map(state);
  return state;
}

Result<state::KeyedFileLock> lock_task_files(const fs::path& task_folder) {
  return state::lock_guarded_path(task_folder);
}

// The lock may already be held by the caller, as in update_state_json; the holder can take it
// again.
Result<void> write_state_json_as(const fs::path& task_folder, const records::StateJson& state,
                                 std::optional<std::string_view> local_device_id) {
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  return write_unlocked(task_folder, state, local_device_id);
}

Result<void> check_task_device_ownership(const fs::path& task_folder) {
  const std::optional<std::string> device_id = local_device_id();
  return check_ownership_as(task_folder, device_id_view(device_id));
}

Result<void> write_state_json(const fs::path& task_folder, const records::StateJson& state) {
  const std::optional<std::string> device_id = local_device_id();
  return write_state_json_as(task_folder, state, device_id_view(device_id));
}

Result<records::StateJson> update_state_json(const fs::path& task_folder,
                                             const std::function<Result<void>(records::StateJson&)>& change) {
  // Held from the read to the end of the write. If it were released in between, another writer's
  // change could be overwritten by this older copy.
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  auto state = KORVANE_TRY(read_state_json(task_folder));
  KORVANE_TRY(change(state));
  // The state came through read_state_json, so a stage map filled in by that read is part of what
  // is written.
  KORVANE_TRY(write_state_json(task_folder, state));
  return state;
}

Result<bool> update_state_json_if(const fs::path& task_folder,
                                  const std::function<Result<bool>(records::StateJson&)>& change) {
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  auto state = KORVANE_TRY(read_state_json(task_folder));
  // Edits that `change` made to the copy before answering false are dropped with it.
  if (!KORVANE_TRY(change(state))) return false;
  KORVANE_TRY(write_state_json(task_folder, state));
  return true;
}

Result<std::optional<records::StateJson>> rewrite_state_json(
    const fs::path& task_folder,
    const std::function<Result<std::optional<records::StateJson>>(std::optional<records::StateJson>)>& change) {
  const auto held = KORVANE_TRY(lock_task_files(task_folder));
  // A read or parse error becomes none instead of being returned, which lets `change` supply a
  // replacement for a broken file.
  auto current = read_state_json(task_folder);
  auto next = KORVANE_TRY(change(current ? std::optional<records::StateJson>(std::move(*current)) : std::nullopt));
  // A failed write returns its error here, so a state is answered only once it is on disk.
  if (next) KORVANE_TRY(write_state_json(task_folder, *next));
  return next;
}

}  // namespace korvane::task_store
