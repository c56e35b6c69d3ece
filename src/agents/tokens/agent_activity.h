// What an agent has done through korvane's tools: when its session started,
// the call it is in (a waiting tool holds one open while the builder decides),
// its last finished call and whether that call failed. The MCP server writes it
// for every call made with the agent's token; the stage page reads it to tell a
// working run from one that never reached korvane, stalled, or failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace korvane::agent_tokens {

using ActivityTime = std::chrono::system_clock::time_point;

struct AgentCall {
  std::string tool;
  ActivityTime at;                   // when it began, for an open call; when it ended otherwise
  std::optional<std::string> error;  // the failure it answered with
};

struct AgentActivitySnapshot {
  ActivityTime started_at;
  std::uint64_t calls = 0;             // calls begun, the open ones included
  std::optional<AgentCall> open_call;  // the latest one still unanswered
  std::optional<AgentCall> last_call;  // the latest one answered
  // Its MCP client has listed korvane's tools: a session that has them and still
  // calls none is held elsewhere (the model service), not cut off from korvane.
  bool tools_listed = false;
};

class AgentActivity {
 public:
  explicit AgentActivity(ActivityTime started_at) : started_at_(started_at) {}
  AgentActivity(const AgentActivity&) = delete;
  AgentActivity& operator=(const AgentActivity&) = delete;

  void call_began(std::string tool, ActivityTime at);
  // An answer to a call other than the open one (calls may overlap) still
  // becomes the last call; the open one stays open until its own answer.
  void call_ended(std::string tool, ActivityTime at, std::optional<std::string> error);
  void tools_were_listed();
  AgentActivitySnapshot snapshot() const;

 private:
  mutable std::mutex mutex_;
  const ActivityTime started_at_;
  std::uint64_t calls_ = 0;
  std::uint64_t open_ = 0;  // calls begun and not yet answered
  std::optional<AgentCall> open_call_;
  std::optional<AgentCall> last_call_;
  bool tools_listed_ = false;
};

}  // namespace korvane::agent_tokens
