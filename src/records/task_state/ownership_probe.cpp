// Reading the ownership probe and the check before a state file is replaced.
#include "records/task_state/ownership_probe.h"

namespace korvane::records {

CodecResult<OwnershipProbe> deserialize_ownership_probe(std::string_view text) {
  return codec::from_text<OwnershipProbe>(text);
}

Result<void> check_task_device_ownership(std::optional<std::string_view> existing,
                                         std::optional<std::string_view> local_device_id) {
  if (!existing) return {};
  const auto probe = deserialize_ownership_probe(*existing);
  // Text that does not parse as a probe carries no owner to compare, so it passes here.
  if (!probe) return {};
  // An id absent on either side counts as no conflict.
  if (!probe->owner_device_id || !local_device_id || *probe->owner_device_id == *local_device_id) {
    return {};
  }
  // A missing status reads as empty and matches none of these, so {"ownerDeviceId":"a"} is refused
  // to desktop "b".
  if (probe->status == "archived" || probe->status == "completed" || probe->status == "cancelled") {
    return {};
  }
  return fail(std::string(kActiveInAnotherDesktop));
}

}  // namespace korvane::records
