// OwnershipProbe: the two keys of a state.json that decide whether this desktop may
// overwrite it (owner device and status), read from any state file, even one that the
// full record reader refuses. Nothing writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/codec/record.h"

namespace korvane::records {

struct OwnershipProbe {
  std::optional<std::string> owner_device_id;
  std::string status;  // empty when the key is missing
  bool operator==(const OwnershipProbe&) const = default;
};

inline constexpr std::string_view kActiveInAnotherDesktop = "This task is currently active in another desktop";

CodecResult<OwnershipProbe> deserialize_ownership_probe(std::string_view text);

// Whether a state file whose current text is `existing` (none: no file or unreadable) may
// be replaced by a desktop with `local_device_id`: refused with kActiveInAnotherDesktop
// when another desktop owns the task and it is not archived, completed or cancelled. A
// text the probe cannot read never blocks the write.
Result<void> check_task_device_ownership(std::optional<std::string_view> existing,
                                         std::optional<std::string_view> local_device_id);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::OwnershipProbe> {
  static constexpr std::string_view name = "OwnershipProbe";
  static inline const auto fields = std::tuple{
      opt("ownerDeviceId", &records::OwnershipProbe::owner_device_id).may_end_array(),
      dflt("status", &records::OwnershipProbe::status, std::string()),
  };
};

}  // namespace korvane::codec
