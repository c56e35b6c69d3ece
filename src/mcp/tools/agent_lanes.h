// The lanes agents work in: which kind of agent (told by the role its launcher
// gave its token) may call which catalogued tool, and which arguments name a
// record an agent must own. The one table of who may call what; the listing of
// what an agent sees stays the catalogue's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::agent_tokens {
struct AgentBinding;
}  // namespace korvane::agent_tokens

namespace korvane::mcp {

enum class AgentLane : std::uint16_t {
  task_stage = 1 << 0,      // a stage agent of one task (product manager … release manager)
  consolidator = 1 << 1,    // the memory consolidator of one task
  chat = 1 << 2,            // a chat agent, owning its chat
  build = 1 << 3,           // a build agent, owning its build
  groomer = 1 << 4,         // a backlog groomer, owning its item
  curator = 1 << 5,         // the review-map curator
  review_lens = 1 << 6,     // a lens agent, owning its leg of one review run
  review_summary = 1 << 7,  // the summariser of one review run
  review_planner = 1 << 8,  // the review planner, owning its plan
  extractor = 1 << 9,       // the design-system, project-profile and ops-rules extractors
  task_suggester = 1 << 10,
  unbound = 1 << 11,  // a role no launcher gives without a task
};

std::string_view lane_name(AgentLane lane);

// The lane of a token's binding: from its role word; a role that names no
// lane is a stage agent's when the token names a task, else unbound.
AgentLane lane_of(const agent_tokens::AgentBinding& binding);

struct LaneToolRow {
  std::string_view tool;
  std::uint16_t lanes;  // the AgentLane bits that may call it
};

// Every agent tool of the catalogue with the lanes that may call it, in
// catalogue order; orchestrator tools have no row and no lane.
std::span<const LaneToolRow> lane_tool_rows();
bool lane_may_call(AgentLane lane, std::string_view tool);

// An argument that names a record, and which field of the binding owns it.
enum class OwnedRecord { task, review_run, review_lens, backlog_item, chat, build, review_plan };

struct OwnerArgument {
  std::string_view name;
  OwnedRecord record;
  std::string_view label;  // the record in the refusal's words
};

std::span<const OwnerArgument> owner_arguments();

// What the binding owns of that kind; none when it owns none.
const std::optional<std::string>& owned_by(const agent_tokens::AgentBinding& binding, OwnedRecord record);

}  // namespace korvane::mcp
