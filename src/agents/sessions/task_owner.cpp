// Stamping a new task with the desktop and builder that created it.
#include "agents/sessions/task_owner.h"

#include "git/identity/identity_file.h"
#include "platform/process_values/process_values.h"
#include "records/task_state/owner_builder.h"
#include "records/task_state/state_json.h"

namespace korvane::agent_sessions {

// The device id gates the whole stamp: one already present, or none to give, ends it before
// anything changes. The builder is optional, so a failed identity read still leaves the device id
// set.
void stamp_task_owner_with(records::StateJson& state, const std::optional<std::string>& device_id,
                           const std::optional<std::filesystem::path>& identity_file) {
  if (state.owner_device_id || !device_id) return;
  state.owner_device_id = *device_id;
  // Clears a builder left without a device id, so neither early return below pairs it with this
  // device.
  state.owner_builder.reset();
  if (!identity_file) return;
  auto identity = identity::read_identity_file(*identity_file);
  if (!identity) return;
  state.owner_builder = identity::owner_builder_of(*identity);
}

void stamp_task_owner(records::StateJson& state) {
  // Checked here too, so an owned task costs no device or identity path lookup.
  if (state.owner_device_id) return;
  stamp_task_owner_with(state, local_device_id(), identity::identity_file_path());
}

}  // namespace korvane::agent_sessions
