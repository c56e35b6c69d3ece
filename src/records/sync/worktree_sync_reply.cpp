// Entry point of the worktree sync reply.
#include "records/sync/worktree_sync_reply.h"

namespace korvane::records {

std::string serialize_worktree_sync_reply(const WorktreeSyncReply& reply) { return codec::to_compact(reply); }

}  // namespace korvane::records
