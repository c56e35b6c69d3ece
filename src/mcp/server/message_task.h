// What carries out one accepted POST /messages before its 202: a method that
// reaches the dispatcher runs on the blocking pool for the session the POST found,
// any other (and a tool call with a kept answer) at once; its answer is queued on
// that session's stream, in the slot the POST took for it (so the queue always has room).
#pragma once

#include <memory>

#include "mcp/streams/answer_slots.h"
#include "mcp/streams/client_sessions.h"
#include "mcp/rpc/protocol_records.h"
#include "mcp/http/request_access.h"

namespace korvane::mcp {

struct ServerCore;

// `session` is the one found under the POST's session id before the 202.
void spawn_message_task(std::shared_ptr<ServerCore> core, McpClientSession session, AnswerSlots::Slot slot,
                        RequestAccess access, JsonRpcRequest request);

}  // namespace korvane::mcp
