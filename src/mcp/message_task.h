// The task that carries out one accepted POST /messages after its 202: it looks
// the session up, runs the method on the blocking pool and queues the answer on
// the session's stream, waiting for room there without a time limit.
#pragma once

#include <memory>
#include <string>

#include "mcp/protocol_records.h"
#include "mcp/request_access.h"

namespace korvane::mcp {

struct ServerCore;

void spawn_message_task(std::shared_ptr<ServerCore> core, std::string session_id, RequestAccess access,
                        JsonRpcRequest request);

}  // namespace korvane::mcp
