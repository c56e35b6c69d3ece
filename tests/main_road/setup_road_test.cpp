// Project set-up end to end with the real agent CLI: initialising a fresh
// repository that carries agent instructions keeps korvane's folders out of
// git and starts the three extractors in print mode, each of which loads its
// working context through korvane's tool and writes its documents with the
// CLI's Write tool; their monitors settle every run "completed", and once the
// profile and the design system have settled the curator builds the first
// review map. No agent outlives the set-up.
#include <gtest/gtest.h>

#include <set>

#include "knowledge/project_knowledge/instruction_files.h"
#include "road_fixture.h"

namespace korvane::main_road::testing {
namespace {

// The rules the ops-rules extractor's script writes, by id.
const std::vector<std::string> kScriptedRuleIds = {"one-file-per-text", "end-files-with-newline"};

class SetupRoadTest : public MainRoadTest {
 protected:
  void SetUp() override {
    MainRoadTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The repository's own instructions for coding agents, so the operational
    // rules have something to be extracted from.
    write("CLAUDE.md",
          "# Working on the greeter\n\n"
          "- Keep each printed text in a file of its own under src/.\n"
          "- End every text file with a single line feed.\n");
    commit_all("instructions for coding agents");
  }

  fs::path korvane() const { return repo_ / ".korvane"; }
};

TEST_F(SetupRoadTest, InitialisingAFreshProjectExtractsItsKnowledgeAndBuildsItsFirstReviewMap) {
  // The server runs from start-up on, as the application starts it.
  start_mcp_server();
  if (HasFatalFailure()) return;
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  // The fresh project's folders are kept out of git at once.
  {
    const std::string ignored = support::read_text(repo_ / ".gitignore");
    EXPECT_NE(ignored.find(".korvane-worktrees\n"), std::string::npos) << ignored;
    EXPECT_NE(ignored.find(".korvane/\n"), std::string::npos) << ignored;
  }

  // Each extractor's first call loads its working context through korvane's tool.
  const std::string rules_context = expect_call_succeeded("setup.ops_rules", 0, "");
  EXPECT_NE(rules_context.find("- CLAUDE.md"), std::string::npos) << "the context lists the instruction file:\n"
                                                                  << rules_context;
  const std::string profile_context = expect_call_succeeded("setup.profile", 0, "");
  EXPECT_NE(profile_context.find(repo_.string()), std::string::npos) << profile_context;
  const std::string design_context = expect_call_succeeded("setup.design", 0, "");
  EXPECT_NE(design_context.find(repo_.string()), std::string::npos) << design_context;
  ASSERT_FALSE(HasFailure()) << setup_statuses() << requests_seen();

  // The CLI's own tools wrote the documents. (The ops-rules monitor may stop its
  // agent as soon as the rules file reads, before the CLI reports the write back:
  // the file itself is checked below.)
  for (std::size_t turn = 1; turn <= 3; ++turn) expect_call_succeeded("setup.profile", turn, "");
  for (std::size_t turn = 1; turn <= 4; ++turn) expect_call_succeeded("setup.design", turn, "");
  ASSERT_FALSE(HasFailure()) << setup_statuses() << requests_seen();

  // Every run settles under its monitor, and "completed".
  EXPECT_TRUE(support::eventually(
      [&] {
        return status_settled(setup_status_word("ops-rules")) && status_settled(setup_status_word("project-profile")) &&
               status_settled(setup_status_word("design-system"));
      },
      limits_.agent_turns))
      << setup_statuses();
  std::set<std::string> sessions;
  for (const char* folder : {"ops-rules", "project-profile", "design-system"}) {
    const json status = setup_status(folder);
    EXPECT_EQ(status.value("status", ""), "completed") << folder << ": " << status.dump();
    EXPECT_FALSE(status.contains("error")) << folder << ": " << status.dump();
    EXPECT_TRUE(status.contains("startedAt") && status.contains("completedAt")) << folder << ": " << status.dump();
    sessions.insert(status.value("sessionId", ""));
  }
  EXPECT_EQ(sessions.size(), 3u) << "each run names its own agent's session:\n" << setup_statuses();
  EXPECT_FALSE(sessions.contains("")) << setup_statuses();
  {
    const json profile = setup_status("project-profile");
    EXPECT_FALSE(profile.value("sourceFingerprint", "").empty()) << profile.dump();
  }

  // The documents are the agents', no longer the default templates.
  const std::string profile = support::read_text(korvane() / "project.md");
  EXPECT_TRUE(profile.starts_with("---\nkorvane:\n")) << profile;
  EXPECT_NE(profile.find("\n  source: extracted\n"), std::string::npos) << profile;
  EXPECT_EQ(profile.find("> This is a default project profile."), std::string::npos) << profile;
  const std::string design = support::read_text(korvane() / "design-system" / "design-system.md");
  EXPECT_EQ(design.find("> This is a default template."), std::string::npos) << design;
  EXPECT_NE(design.find("no stylesheets, tokens or themes"), std::string::npos) << design;
  const json tokens =
      json::parse(support::read_text(korvane() / "design-system" / "design-tokens.json"), nullptr, false);
  EXPECT_EQ(tokens.value("meta", json::object()).value("generator", ""), "korvane-design-system-extractor")
      << tokens.dump();

  // The rules file holds the scripted rules, and the run recorded the digest of
  // the instruction files it was extracted from.
  {
    const json rules = json::parse(support::read_text(korvane() / "ops-rules" / "rules.json"), nullptr, false);
    ASSERT_TRUE(rules.is_object() && rules.contains("rules")) << rules.dump();
    std::vector<std::string> ids;
    for (const auto& rule : rules["rules"]) ids.push_back(rule.value("id", ""));
    EXPECT_EQ(ids, kScriptedRuleIds) << rules.dump();
    const auto hash = project_knowledge::ops_rules_source_hash(repo_);
    ASSERT_TRUE(hash.has_value()) << "the repository has an instruction file";
    EXPECT_EQ(setup_status("ops-rules").value("sourceHash", ""), *hash) << setup_statuses();
  }

  // The front end heard each run start and settle (each settlement is announced once its status is written).
  for (const char* event : {"korvane:ops-rules-extraction-status-changed", "korvane:profile-extraction-status-changed",
                            "korvane:extraction-status-changed"}) {
    const auto heard = [&] {
      std::vector<std::string> words;
      for (const auto& payload : emitted(event)) words.push_back(payload.value("status", ""));
      return words;
    };
    const std::vector<std::string> expected{"running", "completed"};
    support::eventually([&] { return heard().size() >= expected.size(); }, limits_.agent_exit);
    EXPECT_EQ(heard(), expected) << event;
  }

  // With the profile and the design system settled, the curator builds the first review map.
  EXPECT_TRUE(
      support::eventually([&] { return status_settled(setup_status_word("reviews/curator")); }, limits_.agent_turns))
      << setup_statuses();
  EXPECT_EQ(setup_status_word("reviews/curator"), "completed") << setup_statuses();
  {
    const json map = json::parse(support::read_text(korvane() / "reviews" / "taxonomy.json"), nullptr, false);
    ASSERT_TRUE(map.is_object() && map.contains("areas")) << map.dump();
    ASSERT_EQ(map["areas"].size(), 1u) << map.dump();
    EXPECT_EQ(map["areas"][0].value("key", ""), "program") << map.dump();
  }

  // Every agent's first turn offered korvane's tools, and the set-up's four agents were all there were.
  EXPECT_EQ(first_turns_->lacking(), "");
  {
    std::vector<std::string> conversations;
    for (const auto& seen : first_turns_->all()) conversations.push_back(seen.conversation);
    std::sort(conversations.begin(), conversations.end());
    EXPECT_EQ(conversations,
              (std::vector<std::string>{"setup.curator", "setup.design", "setup.ops_rules", "setup.profile"}));
  }

  // No agent outlives the set-up.
  EXPECT_TRUE(support::eventually([&] { return live_sessions() == 0; }, limits_.agent_exit))
      << live_sessions() << " sessions still live";
  EXPECT_TRUE(support::eventually([&] { return agent_processes_left().empty(); }, limits_.agent_exit))
      << agent_processes_left().size() << " agent processes left";
}

}  // namespace
}  // namespace korvane::main_road::testing
