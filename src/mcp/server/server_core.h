// What every connection, stream and message task of one MCP server shares:
// its token and port, the agent tokens, the dispatcher, the session registry,
// the runtime, the limits and what counts against them, and the list of live
// work that a stop must end and wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "agents/tokens/agent_tokens.h"
#include "mcp/streams/client_sessions.h"
#include "mcp/rpc/dispatcher.h"
#include "mcp/server/occupancy.h"
#include "mcp/server/server_limits.h"
#include "store/state/async_runtime.h"

namespace korvane::mcp {

// Connections, streams and message tasks in progress; each can be told to end.
class LiveWork {
 public:
  class Entry {
   public:
    Entry(LiveWork& owner, std::uint64_t id) : owner_(&owner), id_(id) {}
    Entry(Entry&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
    Entry& operator=(Entry&&) = delete;
    ~Entry() {
      if (owner_) owner_->remove(id_);
    }

   private:
    LiveWork* owner_;
    std::uint64_t id_;
  };

  // `end` must not block: it posts the ending to the work's own executor.
  // Once end_all has run, work added later is told to end at once.
  Entry add(std::function<void()> end);
  // Asks every entry to end, and every later one.
  void end_all();
  // Asks the entry added first to end and forgets it; false when none is left.
  bool end_oldest();
  // True once none is left, false when `limit` passed first.
  bool wait_until_none(std::chrono::milliseconds limit);
  std::size_t size();

 private:
  void remove(std::uint64_t id);

  std::mutex mutex_;
  std::condition_variable emptied_;
  std::uint64_t last_id_ = 0;
  bool ending_ = false;
  std::map<std::uint64_t, std::function<void()>> entries_;
};

struct ServerCore {
  ServerCore(std::string token, std::uint16_t port, std::shared_ptr<agent_tokens::AgentTokens> agent_tokens,
             std::shared_ptr<McpDispatcher> dispatcher, std::chrono::milliseconds keepalive_period,
             const ServerLimits& limits, AsyncRuntime& runtime)
      : token(std::move(token)),
        port(port),
        agent_tokens(std::move(agent_tokens)),
        dispatcher(std::move(dispatcher)),
        keepalive_period(keepalive_period),
        limits(limits),
        runtime(runtime),
        connections(Occupancy::create(limits.max_connections)),
        streams(Occupancy::create(limits.max_streams)),
        tokenless_streams(Occupancy::create(limits.max_tokenless_streams)) {}

  const std::string token;
  const std::uint16_t port;
  const std::shared_ptr<agent_tokens::AgentTokens> agent_tokens;
  const std::shared_ptr<McpDispatcher> dispatcher;
  const std::chrono::milliseconds keepalive_period;
  const ServerLimits limits;
  AsyncRuntime& runtime;
  const std::shared_ptr<Occupancy> connections;
  const std::shared_ptr<Occupancy> streams;
  // Streams opened without a valid token have places of their own, so that
  // any local process filling them never keeps an agent from its stream.
  const std::shared_ptr<Occupancy> tokenless_streams;
  ClientSessions sessions;
  LiveWork live;
  // Connections waiting for a request's header, oldest first: when every
  // place is taken, the one silent longest makes room for a newcomer, so a
  // flood of idle connections cannot keep a client that asks from its answer.
  LiveWork silent;
  // Streams without a token that have carried no answer for the idle limit,
  // idle longest first. Only when every tokenless place is taken does the
  // first give way to a newcomer: within the cap an idle stream stays open,
  // and the cap still bounds what any local process can make the server hold.
  LiveWork idle_tokenless;
};

}  // namespace korvane::mcp
