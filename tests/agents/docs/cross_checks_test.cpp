// The documents against the rest of the program: every korvane tool they name is in
// the tool catalogue, none repeats a section the launch adds, and no stage document
// tells its agent to edit task.md by hand.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "agent_document_text.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::agent_docs {
namespace {

using testing::lines_of;
using testing::prose_lines;
using testing::role_of;

TEST(AgentDocumentCrossChecks, NameOnlyCatalogueTools) {
  const std::regex token("korvane_[a-z_]+");
  std::set<std::string> used;
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    const std::string text(document.text);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
      const std::string name = it->str();
      used.insert(name);
      EXPECT_NE(mcp::find_tool_row(name), nullptr) << document.name << " names " << name;
    }
  }
  EXPECT_FALSE(used.empty());
}

TEST(AgentDocumentCrossChecks, LeaveTheLaunchSectionsToTheLaunch) {
  const std::string_view launch_sections[] = {
      "## Project Memory",
      "## Mode: Autonomous",
      "## Worktree Sync Status",
      "## Reaching korvane Tools",
      "## Reaching Files Under `.korvane/`",
      "## Load Your Working Context First",
  };
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    const bool harness = document.name == "review-harness.md";
    for (std::string_view line : prose_lines(document.text)) {
      for (std::string_view section : launch_sections) {
        if (harness && section == "## Load Your Working Context First") continue;
        EXPECT_NE(line, section) << document.name;
      }
    }
  }
}

TEST(AgentDocumentCrossChecks, StageDocumentsNeverSendTheAgentIntoTaskMdByHand) {
  const std::set<std::string> stage_roles{"product-manager", "architect", "designer",
                                          "implementer",     "reviewer",  "release-manager"};
  const std::regex hand_edit(R"((`?(Edit|Write|MultiEdit)`?)[^.]*task\.md)");
  const std::regex refusal(R"(\b([Nn]ever|NEVER|[Nn]ot|NOT|[Nn]o|NO|[Dd]on't|blocks?|denied|deny)\b)");
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    if (!stage_roles.contains(role_of(document.name))) continue;
    for (std::string_view line : lines_of(document.text)) {
      if (line.starts_with('#')) continue;  // a heading names a step ("Write task.md Body"), not an order
      const std::string text(line);
      if (std::regex_search(text, hand_edit) && !std::regex_search(text, refusal)) {
        ADD_FAILURE() << document.name << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::agent_docs
