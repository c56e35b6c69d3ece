// Entry points of the sync log record.
#include "records/sync/sync_log.h"

namespace korvane::records {

std::string serialize_sync_log(const SyncLog& log) { return codec::to_json_text(log, codec::Layout::Pretty); }

CodecResult<SyncLog> deserialize_sync_log(std::string_view text) { return codec::from_text<SyncLog>(text); }

}  // namespace korvane::records
