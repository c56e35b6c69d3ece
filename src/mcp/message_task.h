// The task that carries out one accepted POST /messages after its 202: it runs
// the method on the blocking pool for the session the POST found, looks the
// session up again and queues the answer on its stream, in the slot the POST
// took for it (so the queue always has room).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/asio.h"

#include "mcp/answer_slots.h"
#include "mcp/client_sessions.h"
#include "mcp/protocol_records.h"
#include "mcp/request_access.h"

namespace korvane::mcp {

struct ServerCore;

// The session registered under `session_id` now; one look-up under the
// registry's lock.
boost::asio::awaitable<std::optional<McpClientSession>> look_up_session(ServerCore& core,
                                                                        const std::string& session_id);

// `session` is the one found under `session_id` before the 202, none when the
// id named no registered session.
void spawn_message_task(std::shared_ptr<ServerCore> core, std::string session_id,
                        std::optional<McpClientSession> session, AnswerSlots::Slot slot, RequestAccess access,
                        JsonRpcRequest request);

}  // namespace korvane::mcp
