// Entry point of the sync status record.
#include "records/sync/sync_status.h"

namespace korvane::records {

std::string serialize_sync_status(const SyncStatus& status) { return codec::to_compact(status); }

}  // namespace korvane::records
