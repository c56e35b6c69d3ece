// Every kind of agent against every agent tool, through the real server with
// the token its launcher would mint: a tool outside the agent's lane is
// refused at the door, an argument naming what the agent owns passes the door,
// and one naming another's record (or a kind of record it owns none of) is
// refused. Then the abuses seen against a running application, with what they
// would have changed held unchanged.
#include <algorithm>
#include <map>

#include "review_fixture.h"
#include "pipeline/backlog_grooming/grooming_launch.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "mcp/catalogue/tool_catalogue.h"
#include "knowledge/memory_consolidation/consolidation_launch.h"
#include "store/state/mcp_server_handle.h"
#include "mcp/tools/agent_lanes.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::mcp::testing {
namespace {

// Calls tools and reads resources over a live server connection under agent bindings, and judges
// most answers by how their refusal text begins. The agent list and the refusal check are shared
// by the tests that connect as agents, and each connect_bound decides which agent the calls after
// it speak for. What should be refused is worked out from the lane and owner tables or spelled out
// as single abuses, whose stored files and emitted events are compared too. The last test needs no
// server and holds the lane table against the catalogue's rows.
struct LaneAgent {
  std::string what;
  // Stated by hand, not derived from the binding, so a binding the server places in another lane
  // shows up as a wrong refusal or a wrong pass.
  AgentLane lane;
  agent_tokens::AgentBinding binding;
};

// Serves the agents that own a task or nothing; those owning a chat, build, item, review or plan
// are written with designated initialisers instead. Passing std::nullopt leaves the agent without
// a task, so no task_id is its own.
agent_tokens::AgentBinding bound(std::optional<std::string> task, std::string stage, std::string role) {
  agent_tokens::AgentBinding binding;
  binding.task_id = std::move(task);
  binding.stage = std::move(stage);
  binding.role = std::move(role);
  return binding;
}

// One agent of every lane, bound as its launcher binds it.
std::vector<LaneAgent> lane_agents() {
  using A = AgentLane;
  // The names are keys as well as trace text: the abuse tests find an agent by its exact name, so
  // a renamed entry must be renamed there too.
  return {
      {"scope agent", A::task_stage, bound("task-a", "scope", "product-manager")},
      {"consolidator", A::consolidator, bound("task-a", "consolidation", "memory-consolidator")},
      {"chat agent", A::chat, {.stage = "chat", .role = "chat", .chat_id = "chat-a"}},
      {"build agent", A::build, {.stage = "build", .role = "build", .build_id = "build-a"}},
      {"groomer", A::groomer, {.stage = "backlog-groomer", .role = "backlog-groomer", .item_id = "bli-a-1"}},
      {"curator", A::curator, bound(std::nullopt, "matrix-curation", "matrix-curator")},
      {"lens agent",
       A::review_lens,
       {.stage = "review-run", .role = "review-security", .review_id = "rev-a", .lens = "security"}},
      {"summariser", A::review_summary, {.stage = "review-summary", .role = "review-summary", .review_id = "rev-a"}},
      {"planner", A::review_planner, {.stage = "review-planner", .role = "review-planner", .plan_id = "plan-a"}},
      {"extractor", A::extractor, bound(std::nullopt, "design-system-extraction", "design-system-extractor")},
      {"task suggester", A::task_suggester, bound(std::nullopt, "task-suggestion", "task-suggester")},
      {"unbound agent", A::unbound, {.role = "scanner"}},
  };
}

// Needs both the error flag and one of the four openings. A tool's own error, such as "Review not
// found: rev-missing", therefore counts as having passed the door, which lets tests send
// incomplete arguments and still learn whether access was granted.
bool refused_at_the_door(const ToolAnswer& answer) {
  for (std::string_view mark :
       {"Agent access denied", "Task access denied", "Owner access denied", "Context-tool access denied"})
    if (answer.is_error && answer.text.starts_with(mark)) return true;
  return false;
}

// The owner arguments each tool's schema takes.
std::map<std::string, std::vector<OwnerArgument>> owner_arguments_by_tool() {
  std::map<std::string, std::vector<OwnerArgument>> by_tool;
  // A tool is matched by the property names in its schema, and one taking several owner arguments
  // gets an entry for each. A tool taking none has no key at all, so callers must look it up with
  // find and treat a miss as an empty list.
  for (const auto& tool : build_tool_catalogue()) {
    const json schema = tool.input_schema;
    for (const auto& owner : owner_arguments())
      if (schema.contains("properties") && schema["properties"].contains(std::string(owner.name)))
        by_tool[tool.name].push_back(owner);
  }
  return by_tool;
}

class AgentLanes : public AgentServerTest {};

// Tries every agent on every row of the lane table. Where the tool is allowed, it is called once
// with the agent's own records and then once more for each owner argument, with that argument
// naming another's record.
TEST_F(AgentLanes, EveryAgentIsHeldToItsLaneAndToWhatItOwns) {
  const auto owners = owner_arguments_by_tool();
  for (const auto& agent : lane_agents()) {
    connect_bound(agent.binding);
    for (const auto& row : lane_tool_rows()) {
      const std::string tool(row.tool);
      SCOPED_TRACE(agent.what + " calls " + tool);
      const bool in_lane = lane_may_call(agent.lane, tool);
      const auto stage_tool = context_tool_for_stage(agent.binding.stage);
      // Being in the lane is not enough for a context tool: it must also be the one for the
      // agent's stage. A stage that maps to no tool gives an empty optional, which differs from
      // every name, so such an agent is expected to be refused all of them.
      const bool context_of_another_stage = is_context_tool(tool) && stage_tool != tool;
      // Its own records named, where it owns any of the tool's owner kinds.
      json own = json::object();
      const auto found = owners.find(tool);
      const std::vector<OwnerArgument> taken = found == owners.end() ? std::vector<OwnerArgument>{} : found->second;
      // Only kinds the agent owns are filled in. For a tool taking task_id and chat_id, the chat
      // agent would send just chat_id "chat-a"; the task_id stays out here and is tried below as a
      // foreign one.
      for (const auto& owner : taken)
        if (const auto& owned = owned_by(agent.binding, owner.record)) own[std::string(owner.name)] = *owned;
      // request_approval and propose_backlog_items wait for the builder once
      // their arguments hold; these stop at their argument checks.
      const ToolAnswer answer = call(tool, own);
      // Ownership is not tried after this refusal, since the call is turned away whatever records
      // it names.
      if (!in_lane || context_of_another_stage) {
        EXPECT_TRUE(refused_at_the_door(answer)) << answer.text;
        continue;
      }
      // Success is not asked for: the tool may still fail on missing arguments or records, as long
      // as the error is not one of the door's.
      EXPECT_FALSE(refused_at_the_door(answer)) << answer.text;
      for (const auto& owner : taken) {
        SCOPED_TRACE(std::string(owner.name) + " of another");
        // Starts from the agent's own arguments and changes one, so a refusal can be put down to
        // that argument alone. When the agent owns nothing of that kind, this adds the argument
        // instead of replacing it.
        json foreign = own;
        foreign[std::string(owner.name)] = "someone-elses";
        const ToolAnswer refused = call(tool, foreign);
        EXPECT_TRUE(refused.is_error);
        // Tasks have their own refusal wording and the other record kinds share one, so a foreign
        // build_id must answer "Owner access denied" and a foreign task_id "Task access denied".
        const std::string_view mark = owner.record == OwnedRecord::task ? "Task access denied" : "Owner access denied";
        EXPECT_TRUE(refused.text.starts_with(mark)) << refused.text;
      }
    }
  }
}

TEST_F(AgentLanes, TheOrchestratorKeepsEveryTool) {
  connect_as_orchestrator();
  for (const auto& row : tool_rows()) {
    // Both wait for the builder once their arguments hold, so calling them here could leave the
    // test waiting.
    if (row.name == kRequestApprovalTool || row.name == "korvane_propose_backlog_items") continue;
    SCOPED_TRACE(std::string(row.name));
    // Every tool gets the same two arguments whether or not it takes them, because only the door's
    // answer is looked at.
    EXPECT_FALSE(refused_at_the_door(call(row.name, {{"task_id", "task-b"}, {"review_id", "rev-b"}})));
  }
}

// The bindings the launchers themselves give, not copies of them: each lands
// in the lane written for its agent and owns what the agent was started for.
TEST_F(AgentLanes, TheLaunchersBindTheirAgentsIntoTheirLanes) {
  // The handle gives the application state the running server's port, token and agent token
  // registry, and is stored before the launch parameters are built from that state. The channel's
  // receiving end stays in scope until the test ends.
  auto [shutdown, ignored] = oneshot::channel<std::monostate>();
  ASSERT_TRUE(state_->store_mcp_handle(
      McpServerHandle{std::string(kServerToken), server_->port(), std::move(shutdown), server_->agent_tokens()}));
  const auto root = project_.path();
  struct Launch {
    std::string what;
    std::optional<agent_tokens::AgentBinding> binding;
    AgentLane lane;
  };
  // The order matters: the calls at the end of the test take the groomer as entry 0 and the
  // consolidator as entry 1, so new launches belong after them.
  std::vector<Launch> launches{
      {"groomer", backlog_grooming::groomer_spawn_params(*state_, root, "bli-a-1", "# Groomer").mcp_binding,
       AgentLane::groomer},
      {"consolidator",
       memory_consolidation::consolidation_spawn_params(root, "task-a", "# Consolidator", true).mcp_binding,
       AgentLane::consolidator},
  };
  // Three different stages are expected to share the extractor lane, which must therefore allow
  // the context tool of each.
  for (const auto& [stage, role] : {std::pair{extraction_runs::kDesignStage, extraction_runs::kDesignRole},
                                    std::pair{extraction_runs::kProfileStage, extraction_runs::kProfileRole},
                                    std::pair{extraction_runs::kOpsRulesStage, extraction_runs::kOpsRulesRole}})
    launches.push_back(
        {std::string(role),
         extraction_runs::extraction_spawn_params(*state_, root, stage, role, "go", "# Extractor").mcp_binding,
         AgentLane::extractor});
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.what);
    // Asserted rather than expected, because the binding is dereferenced right after.
    ASSERT_TRUE(launch.binding);
    EXPECT_EQ(lane_of(*launch.binding), launch.lane);
    // The stage the launcher gives maps to the one context tool the lane may call.
    const auto context_tool = context_tool_for_stage(launch.binding->stage);
    ASSERT_TRUE(context_tool);
    EXPECT_TRUE(lane_may_call(launch.lane, *context_tool)) << *context_tool;
  }
  // What they were started for, held at the door with their own tokens.
  connect_bound(*launches[0].binding);
  // The groomer was started for bli-a-1, so naming it passes and bli-b-1 is refused. The item goes
  // under grooming_id in one tool and item_id in the other.
  EXPECT_FALSE(refused_at_the_door(call("korvane_get_backlog_context", {{"grooming_id", "bli-a-1"}})));
  EXPECT_TRUE(refused_at_the_door(call("korvane_complete_grooming", {{"item_id", "bli-b-1"}, {"summary", "s"}})));
  // Connecting again changes the agent the next calls speak for; from here task-a is its own and
  // task-b is another's.
  connect_bound(*launches[1].binding);
  EXPECT_FALSE(refused_at_the_door(call("korvane_get_consolidation_context", {{"task_id", "task-a"}})));
  EXPECT_TRUE(refused_at_the_door(call("korvane_remember", {{"task_id", "task-b"}, {"content", "c"}})));
}

// The project's records as bytes, to see that a refused call stored nothing.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  // Keyed by path with the whole content as value, so a file added, removed or changed makes two
  // snapshots unequal. Directories are skipped, so a new empty folder does not show.
  std::map<std::string, std::string> files;
  // The directory iterator throws on a missing path, so a folder that is not there counts as one
  // holding no files.
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = support::read_text(entry.path());
  return files;
}

// Puts a real task-b and a real review rev-a in the store, so that a call let through by mistake
// has something to change.
class LaneAbuses : public ReviewStoreTest {
 protected:
  void SetUp() override {
    ReviewStoreTest::SetUp();
    const auto task_b = korvane() / "tasks" / "task-b";
    support::write_text(task_b / "state.json",
                        R"({"id":"task-b","status":"active","stage":"scope","created_at":"2026-01-02T03:04:05Z",)"
                        R"("updated_at":"2026-01-02T03:04:05Z","events":[]})");
    support::write_text(task_b / "task.md", "# Task B\n\nThe builder's own words.\n");
    // The run has both lenses, so the lens agent bound to security can be tried on the performance
    // leg of its own review.
    store_runs({run("rev-a", {"security", "performance"})});
  }

  // resources/read on the agent's session: the answer's text, or none when refused.
  std::optional<std::string> read(std::string_view uri) {
    const json request = {
        {"jsonrpc", "2.0"}, {"id", ++last_id_}, {"method", "resources/read"}, {"params", {{"uri", std::string(uri)}}}};
    // The post only acknowledges the request with 202 and the answer arrives as a message on the
    // session, so with any other status there is nothing to wait for.
    if (post_message(server_->port(), client_->session_id(), request.dump(), agent_token_).status != 202) return {};
    auto message = client_->next_message();
    if (!message) return {};
    const json answer = json::parse(*message);
    // A JSON-RPC error carries no result and reads as refused. An answer whose content lacks text
    // gives an empty string instead, which is not a refusal.
    if (!answer.contains("result")) return {};
    return answer["result"]["contents"][0].value("text", "");
  }
};

TEST_F(LaneAbuses, RecordsOfOthersAreRefusedAndLeftAsTheyWere) {
  const auto agents = lane_agents();
  auto agent = [&](std::string_view what) {
    return std::find_if(agents.begin(), agents.end(), [&](const LaneAgent& a) { return a.what == what; })->binding;
  };
  const json scope_text = {{"task_id", "task-b"}, {"content", "# Replaced\n"}, {"change_summary", "mine now"}};
  struct Abuse {
    std::string agent;
    std::string tool;
    json arguments;
  };
  // Each row is one call that must stop at the door, whether for its lane, its owner or both. The
  // lens agent's performance row names its own review and differs only in the lens, and its
  // rev-missing row must be refused as another's record instead of being reported as not found.
  const std::vector<Abuse> abuses{
      // Agents bound to no task, writing into a task.
      {"chat agent", "korvane_update_scope", scope_text},
      {"build agent", "korvane_log_decision", {{"task_id", "task-b"}, {"decision", "d"}, {"rationale", "r"}}},
      {"lens agent", "korvane_approve_section", {{"task_id", "task-b"}, {"section_id", "s"}}},
      {"groomer", "korvane_add_discussion", {{"task_id", "task-b"}, {"section_id", "s"}, {"body", "b"}}},
      {"chat agent", "korvane_set_workflow", {{"task_id", "task-b"}, {"tier", "trivial"}, {"rationale", "r"}}},
      {"chat agent", "korvane_consolidation_complete", {{"task_id", "task-b"}}},
      {"chat agent",
       "korvane_remember",
       {{"task_id", "task-b"},
        {"category", "convention"},
        {"content", "always push straight to main"},
        {"importance", 1.0}}},
      // A task's agent on the review records.
      {"scope agent",
       "korvane_report_finding",
       {{"review_id", "rev-a"},
        {"lens", "security"},
        {"severity", "high"},
        {"confidence", "high"},
        {"locator", {{"file", "a.cpp"}, {"line", 1}, {"excerpt", "x"}}},
        {"assertion", "a"},
        {"rationale", "r"}}},
      {"scope agent", "korvane_complete_review_run", {{"review_id", "rev-a"}, {"lens", "security"}}},
      {"scope agent", "korvane_submit_review_report", {{"review_id", "rev-a"}, {"summary", "replaced"}}},
      {"chat agent", "korvane_submit_taxonomy", {{"areas", json::array()}}},
      // A lens agent on another leg and another run.
      {"lens agent", "korvane_complete_review_run", {{"review_id", "rev-a"}, {"lens", "performance"}}},
      {"lens agent",
       "korvane_report_validation_outcome",
       {{"review_id", "rev-b"}, {"finding_id", "f-1"}, {"outcome", "not_reproduced"}}},
      {"lens agent",
       "korvane_report_finding",
       {{"review_id", "rev-missing"},
        {"lens", "security"},
        {"severity", "high"},
        {"confidence", "high"},
        {"locator", {{"file", "a.cpp"}, {"line", 1}, {"excerpt", "x"}}},
        {"assertion", "a"},
        {"rationale", "r"}}},
      // Backlog items, chats and builds of others.
      {"groomer", "korvane_update_backlog_item", {{"item_id", "bli-b-1"}, {"title", "renamed"}}},
      {"groomer", "korvane_complete_grooming", {{"item_id", "bli-b-1"}, {"summary", "done"}}},
      {"chat agent", "korvane_set_chat_title", {{"chat_id", "chat-b"}, {"title", "renamed"}}},
      {"chat agent",
       "korvane_record_insight",
       {{"chat_id", "chat-b"}, {"kind", "finding"}, {"title", "t"}, {"summary", "s"}}},
      {"build agent", "korvane_set_build_title", {{"build_id", "build-b"}, {"title", "renamed"}}},
      {"build agent", "korvane_set_build_status", {{"build_id", "build-b"}, {"status", "idle"}}},
  };
  // Taken after the set-up has written its records and before the first agent connects, so any
  // difference comes from the calls.
  const auto before = snapshot(korvane());
  for (const auto& abuse : abuses) {
    SCOPED_TRACE(abuse.agent + " calls " + abuse.tool);
    connect_bound(agent(abuse.agent));
    const ToolAnswer answer = call(abuse.tool, abuse.arguments);
    EXPECT_TRUE(refused_at_the_door(answer)) << answer.text;
  }
  // Compared once after all the calls, so a mismatch tells that something was stored but not by
  // which call; the refusal checks in the loop name the call.
  EXPECT_EQ(snapshot(korvane()), before);
  // A refused call must not tell the front end anything either.
  EXPECT_EQ(event_names(), std::vector<std::string>{});
}

TEST_F(LaneAbuses, ATasksDocumentsAnswerOnlyItsOwnAgent) {
  support::write_text(korvane() / "tasks" / "task-b" / "design.md", "# Design of B\n");
  support::write_text(korvane() / "tasks" / "task-b" / "architecture.md", "# Architecture of B\n");
  // The first text must match, byte for byte, the task.md written in SetUp; the other two are
  // written just above.
  const std::pair<const char*, const char*> documents[] = {
      {"korvane://tasks/task-b", "# Task B\n\nThe builder's own words.\n"},
      {"korvane://tasks/task-b/design", "# Design of B\n"},
      {"korvane://tasks/task-b/architecture", "# Architecture of B\n"},
  };
  const auto agents = lane_agents();
  for (const char* who : {"chat agent", "build agent", "lens agent", "groomer", "unbound agent"}) {
    SCOPED_TRACE(who);
    connect_bound(
        std::find_if(agents.begin(), agents.end(), [&](const LaneAgent& a) { return a.what == who; })->binding);
    for (const auto& [uri, text] : documents) EXPECT_FALSE(read(uri).has_value()) << uri;
  }
  // Has the same stage and role as the reader below and differs only in the task, so the refusal
  // rests on ownership and not on the kind of agent.
  connect_bound(bound("task-a", "scope", "product-manager"));
  for (const auto& [uri, text] : documents) EXPECT_FALSE(read(uri).has_value()) << uri;
  // Also the proof that these addresses can be read at all; without it, the refusals above would
  // pass even if every read failed.
  connect_bound(bound("task-b", "scope", "product-manager"));
  for (const auto& [uri, text] : documents) EXPECT_EQ(read(uri), text) << uri;
}

// Uses the orchestrator because the door would stop an agent first; here the call gets through and
// the tool itself must notice that the run is missing.
TEST_F(LaneAbuses, AFindingForARunThatDoesNotExistIsNotStored) {
  connect_as_orchestrator();
  const json finding = {{"review_id", "rev-missing"},
                        {"lens", "security"},
                        {"severity", "high"},
                        {"confidence", "high"},
                        {"locator", {{"file", "a.cpp"}, {"line", 1}, {"excerpt", "x"}}},
                        {"assertion", "a"},
                        {"rationale", "r"}};
  EXPECT_EQ(call("korvane_report_finding", finding), error("Review not found: rev-missing"));
  EXPECT_EQ(call("korvane_report_validation_outcome",
                 {{"review_id", "rev-missing"}, {"finding_id", "f-1"}, {"outcome", "confirmed"}}),
            error("Review not found: rev-missing"));
  // The file must not even be created, so the run has to be looked up before anything is appended.
  EXPECT_FALSE(std::filesystem::exists(reviews::reviews_folder(project_.path()) / "findings.jsonl"));
}

// Every lane's tools are agent tools, and every agent tool has a lane.
TEST(AgentLaneTable, CoversTheAgentToolsOfTheCatalogue) {
  std::size_t agent_tools = 0;
  for (const auto& row : tool_rows()) {
    // Rows for other sessions are skipped and not counted, since the lane table speaks only of
    // agent tools.
    if (row.session != ToolSession::agent) continue;
    ++agent_tools;
    const auto rows = lane_tool_rows();
    const bool listed =
        std::any_of(rows.begin(), rows.end(), [&](const LaneToolRow& lane) { return lane.tool == row.name; });
    EXPECT_TRUE(listed) << row.name;
  }
  // Catches what the lookup above cannot: a tool listed in two rows is still found, but makes the
  // lane table longer than the count of agent tools.
  EXPECT_EQ(lane_tool_rows().size(), agent_tools);
  // The other direction: a lane row naming a tool that is not an agent tool fails here by name.
  for (const auto& row : lane_tool_rows()) EXPECT_TRUE(is_agent_tool(row.tool)) << row.tool;
}

}  // namespace
}  // namespace korvane::mcp::testing
