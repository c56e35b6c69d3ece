// SyncLog: the content of a checkout's sync log file, the recorded sync outcomes oldest
// first. Read strictly as a whole: one bad entry makes the log unreadable.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"
#include "records/sync/sync_outcome.h"

namespace korvane::records {

struct SyncLog {
  std::vector<SyncOutcome> entries;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const SyncLog&) const = default;
};

// The file's written form: two-space indentation, one member or element a line, no final
// line break.
std::string serialize_sync_log(const SyncLog& log);

CodecResult<SyncLog> deserialize_sync_log(std::string_view text);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::SyncLog> {
  using T = records::SyncLog;
  static constexpr std::string_view name = "SyncLog";
  static constexpr auto unknown = &records::SyncLog::unknown;
  static inline const auto fields = std::tuple{req("entries", &T::entries)};
};

}  // namespace korvane::codec
